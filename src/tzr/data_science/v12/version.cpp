// The unit of data science v12: its compiles, verifies and JSON documents.

#include "tzr/data_science/shared/document_json_definitions.hpp"
#include "tzr/data_science/shared/version_definitions.hpp"
#include "tzr/data_science/v12/data_room.hpp"

namespace tzr::data_science {

using V = v12::Version;
template struct shared::PinnedVersion<V::NodeModel, V::Room, V::Commit>;
template struct shared::DocumentJson<V::Room>;
template struct shared::DocumentJson<V::Commit>;

}  // namespace tzr::data_science
