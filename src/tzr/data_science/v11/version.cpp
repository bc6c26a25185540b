// The unit of data science v11's compiles and verifies (its JSON documents are
// documents.cpp's).

#include "tzr/data_science/shared/version_definitions.hpp"
#include "tzr/data_science/v11/data_room.hpp"

namespace tzr::data_science {

template struct shared::PinnedVersion<v11::Version::NodeModel, v11::Version::Room,
                                      v11::Version::Commit>;

}  // namespace tzr::data_science
