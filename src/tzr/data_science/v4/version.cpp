// The unit of data science v4's compiles and verifies (its JSON documents are
// documents.cpp's).

#include "tzr/data_science/shared/version_definitions.hpp"
#include "tzr/data_science/v4/data_room.hpp"

namespace tzr::data_science {

template struct shared::PinnedVersion<v4::Version::NodeModel, v4::Version::Room,
                                      v4::Version::Commit>;

}  // namespace tzr::data_science
