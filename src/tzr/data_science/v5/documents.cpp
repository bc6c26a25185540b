// The unit of data science v5's JSON documents: reading and writing its room
// and commit. It needs their records alone, not the node compilers.

#include "tzr/data_science/shared/document_json_definitions.hpp"
#include "tzr/data_science/v5/records.hpp"

namespace tzr::data_science {

template struct shared::DocumentJson<v5::DataScienceDataRoomV5>;
template struct shared::DocumentJson<v5::DataScienceCommitV5>;

}  // namespace tzr::data_science
