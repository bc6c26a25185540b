// The unit of data science v6's compiles and verifies (its JSON documents are
// documents.cpp's).

#include "tzr/data_science/shared/version_definitions.hpp"
#include "tzr/data_science/v6/data_room.hpp"

namespace tzr::data_science {

template struct shared::PinnedVersion<v6::Version::NodeModel, v6::Version::Room,
                                      v6::Version::Commit>;

}  // namespace tzr::data_science
