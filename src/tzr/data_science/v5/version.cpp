// The unit of data science v5's compiles and verifies (its JSON documents are
// documents.cpp's).

#include "tzr/data_science/shared/version_definitions.hpp"
#include "tzr/data_science/v5/data_room.hpp"

namespace tzr::data_science {

template struct shared::PinnedVersion<v5::Version::NodeModel, v5::Version::Room,
                                      v5::Version::Commit>;

}  // namespace tzr::data_science
