// The unit of data science v9's compiles and verifies (its JSON documents are
// documents.cpp's).

#include "tzr/data_science/shared/version_definitions.hpp"
#include "tzr/data_science/v9/data_room.hpp"

namespace tzr::data_science {

template struct shared::PinnedVersion<v9::Version::NodeModel, v9::Version::Room,
                                      v9::Version::Commit>;

}  // namespace tzr::data_science
