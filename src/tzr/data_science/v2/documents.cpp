// The unit of data science v2's JSON documents: reading and writing its room
// and commit. It needs their records alone, not the node compilers.

#include "tzr/data_science/shared/document_json_definitions.hpp"
#include "tzr/data_science/v2/records.hpp"

namespace tzr::data_science {

template struct shared::DocumentJson<v2::DataScienceDataRoomV2>;
template struct shared::DocumentJson<v2::DataScienceCommitV2>;

}  // namespace tzr::data_science
