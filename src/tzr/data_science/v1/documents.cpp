// The unit of data science v1's JSON documents: reading and writing its room
// and commit.

#include "tzr/data_science/shared/document_json_definitions.hpp"
#include "tzr/data_science/v1/data_room.hpp"

namespace tzr::data_science {

template struct shared::DocumentJson<v1::Version::Room>;
template struct shared::DocumentJson<v1::Version::Commit>;

}  // namespace tzr::data_science
