// The unit of data science v3's JSON documents: reading and writing its room
// and commit. It needs their records alone, not the node compilers.

#include "tzr/data_science/shared/document_json_definitions.hpp"
#include "tzr/data_science/v3/records.hpp"

namespace tzr::data_science {

template struct shared::DocumentJson<v3::DataScienceDataRoomV3>;
template struct shared::DocumentJson<v3::DataScienceCommitV3>;

}  // namespace tzr::data_science
