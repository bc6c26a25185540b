// The unit of data science v7's JSON documents: reading and writing its room
// and commit.

#include "tzr/data_science/shared/document_json_definitions.hpp"
#include "tzr/data_science/v7/data_room.hpp"

namespace tzr::data_science {

template struct shared::DocumentJson<v7::Version::Room>;
template struct shared::DocumentJson<v7::Version::Commit>;

}  // namespace tzr::data_science
