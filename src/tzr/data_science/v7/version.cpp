// The unit of data science v7's compiles and verifies (its JSON documents are
// documents.cpp's).

#include "tzr/data_science/shared/version_definitions.hpp"
#include "tzr/data_science/v7/data_room.hpp"

namespace tzr::data_science {

template struct shared::PinnedVersion<v7::Version::NodeModel, v7::Version::Room,
                                      v7::Version::Commit>;

}  // namespace tzr::data_science
