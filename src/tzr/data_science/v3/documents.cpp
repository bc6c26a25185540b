// The unit of data science v3's JSON documents: reading and writing its room
// and commit.

#include "tzr/data_science/shared/document_json_definitions.hpp"
#include "tzr/data_science/v3/data_room.hpp"

namespace tzr::data_science {

template struct shared::DocumentJson<v3::Version::Room>;
template struct shared::DocumentJson<v3::Version::Commit>;

}  // namespace tzr::data_science
