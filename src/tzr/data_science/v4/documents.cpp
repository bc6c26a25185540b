// The unit of data science v4's JSON documents: reading and writing its room
// and commit.

#include "tzr/data_science/shared/document_json_definitions.hpp"
#include "tzr/data_science/v4/data_room.hpp"

namespace tzr::data_science {

template struct shared::DocumentJson<v4::Version::Room>;
template struct shared::DocumentJson<v4::Version::Commit>;

}  // namespace tzr::data_science
