// The unit of data science v2's compiles and verifies (its JSON documents are
// documents.cpp's).

#include "tzr/data_science/shared/version_definitions.hpp"
#include "tzr/data_science/v2/data_room.hpp"

namespace tzr::data_science {

template struct shared::PinnedVersion<v2::Version::NodeModel, v2::Version::Room,
                                      v2::Version::Commit>;

}  // namespace tzr::data_science
