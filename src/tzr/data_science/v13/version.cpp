// The unit of data science v13's compiles and verifies (its JSON documents are
// documents.cpp's).

#include "tzr/data_science/shared/version_definitions.hpp"
#include "tzr/data_science/v13/data_room.hpp"

namespace tzr::data_science {

template struct shared::PinnedVersion<v13::Version::NodeModel, v13::Version::Room,
                                      v13::Version::Commit>;

}  // namespace tzr::data_science
