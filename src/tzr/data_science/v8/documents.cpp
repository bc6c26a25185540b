// The unit of data science v8's JSON documents: reading and writing its room
// and commit. It needs their records alone, not the node compilers.

#include "tzr/data_science/shared/document_json_definitions.hpp"
#include "tzr/data_science/v8/records.hpp"

namespace tzr::data_science {

template struct shared::DocumentJson<v8::DataScienceDataRoomV8>;
template struct shared::DocumentJson<v8::DataScienceCommitV8>;

}  // namespace tzr::data_science
