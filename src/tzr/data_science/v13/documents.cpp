// The unit of data science v13's JSON documents: reading and writing its room
// and commit. It needs their records alone, not the node compilers.

#include "tzr/data_science/shared/document_json_definitions.hpp"
#include "tzr/data_science/v13/records.hpp"

namespace tzr::data_science {

template struct shared::DocumentJson<v13::DataScienceDataRoomV13>;
template struct shared::DocumentJson<v13::DataScienceCommitV13>;

}  // namespace tzr::data_science
