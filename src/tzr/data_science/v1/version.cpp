// The unit of data science v1's compiles and verifies (its JSON documents are
// documents.cpp's).

#include "tzr/data_science/shared/version_definitions.hpp"
#include "tzr/data_science/v1/data_room.hpp"

namespace tzr::data_science {

template struct shared::PinnedVersion<v1::Version::NodeModel, v1::Version::Room,
                                      v1::Version::Commit>;

}  // namespace tzr::data_science
