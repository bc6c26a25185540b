// The unit of data science v8's JSON documents: reading and writing its room
// and commit.

#include "tzr/data_science/shared/document_json_definitions.hpp"
#include "tzr/data_science/v8/data_room.hpp"

namespace tzr::data_science {

template struct shared::DocumentJson<v8::Version::Room>;
template struct shared::DocumentJson<v8::Version::Commit>;

}  // namespace tzr::data_science
