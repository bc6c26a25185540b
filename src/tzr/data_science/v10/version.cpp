// The unit of data science v10's compiles and verifies (its JSON documents are
// documents.cpp's).

#include "tzr/data_science/shared/version_definitions.hpp"
#include "tzr/data_science/v10/data_room.hpp"

namespace tzr::data_science {

template struct shared::PinnedVersion<v10::Version::NodeModel, v10::Version::Room,
                                      v10::Version::Commit>;

}  // namespace tzr::data_science
