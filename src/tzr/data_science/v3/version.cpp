// The unit of data science v3's compiles and verifies (its JSON documents are
// documents.cpp's).

#include "tzr/data_science/shared/version_definitions.hpp"
#include "tzr/data_science/v3/data_room.hpp"

namespace tzr::data_science {

template struct shared::PinnedVersion<v3::Version::NodeModel, v3::Version::Room,
                                      v3::Version::Commit>;

}  // namespace tzr::data_science
