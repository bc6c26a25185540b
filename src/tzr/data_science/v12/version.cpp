// The unit of data science v12's compiles and verifies (its JSON documents are
// documents.cpp's).

#include "tzr/data_science/shared/version_definitions.hpp"
#include "tzr/data_science/v12/data_room.hpp"

namespace tzr::data_science {

template struct shared::PinnedVersion<v12::Version::NodeModel, v12::Version::Room,
                                      v12::Version::Commit>;

}  // namespace tzr::data_science
