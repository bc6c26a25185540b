// The unit of data science v6's JSON documents: reading and writing its room
// and commit. It needs their records alone, not the node compilers.

#include "tzr/data_science/shared/document_json_definitions.hpp"
#include "tzr/data_science/v6/records.hpp"

namespace tzr::data_science {

template struct shared::DocumentJson<v6::DataScienceDataRoomV6>;
template struct shared::DocumentJson<v6::DataScienceCommitV6>;

}  // namespace tzr::data_science
