// The unit of data science v8's compiles and verifies (its JSON documents are
// documents.cpp's).

#include "tzr/data_science/shared/version_definitions.hpp"
#include "tzr/data_science/v8/data_room.hpp"

namespace tzr::data_science {

template struct shared::PinnedVersion<v8::Version::NodeModel, v8::Version::Room,
                                      v8::Version::Commit>;

}  // namespace tzr::data_science
