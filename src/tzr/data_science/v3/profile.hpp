#pragma once
// The node settings of data science v3: v2's, with SQLite containers asking
// for 256 MiB and the whole chunk cache, and Python main scripts run behind
// the safe-error wrapper (whatever the room's stack-trace flag says: no
// compile reads it).

#include "tzr/data_science/builders/node.hpp"
#include "tzr/data_science/node_models/v2_to_v5/model.hpp"
#include "tzr/data_science/v2/profile.hpp"

namespace tzr::data_science::v3 {

inline constexpr shared::VersionProfile profile = [] {
  shared::VersionProfile p = v2::profile;
  p.sqlite_memory = {.minimum_container_memory_size = 268435456u,
                     .extra_chunk_cache_size_to_available_memory_ratio = 1.0f};
  p.python_main_script_wrapper = "scripting/safe_error_wrapper.py";
  return p;
}();

using NodeModelV3 = shared::ProfiledNodeModel<v2::NodeV2, profile>;

}  // namespace tzr::data_science::v3
