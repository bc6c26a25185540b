// The unit of data science v7's JSON documents: reading and writing its room
// and commit. It needs their records alone, not the node compilers.

#include "tzr/data_science/shared/document_json_definitions.hpp"
#include "tzr/data_science/v7/records.hpp"

namespace tzr::data_science {

template struct shared::DocumentJson<v7::DataScienceDataRoomV7>;
template struct shared::DocumentJson<v7::DataScienceCommitV7>;

}  // namespace tzr::data_science
