// The unit of data science v9's JSON documents: reading and writing its room
// and commit. It needs their records alone, not the node compilers.

#include "tzr/data_science/shared/document_json_definitions.hpp"
#include "tzr/data_science/v9/records.hpp"

namespace tzr::data_science {

template struct shared::DocumentJson<v9::DataScienceDataRoomV9>;
template struct shared::DocumentJson<v9::DataScienceCommitV9>;

}  // namespace tzr::data_science
