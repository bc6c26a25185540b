#pragma once
// The lookalike rooms before the configuration file: compute v0 and the
// legacy rooms v0, v1 and v2. All build one node graph, without debug
// companions and without a script configuration; a room's profile names what
// differs: the package archive and the path it is mounted at, the validation
// generation of the advertiser's audiences and its unique key, whether the
// audiences are ingested on their own (with a report) or together with the
// matching data, two grants that the first legacy room gave fewer roles, and
// the run scripts of the overlap and the insights.
// Compute v0 switches its rate limits and two grants from the room's feature
// list, the legacy rooms switch the grants from the record and have no rate
// limits.
//
//   DataRoom room = compute::v0::compile_compute(record, features, requirements);
//   DataRoom room = v1::compile_lookalike_media_data_room_v1(record);

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tzr/assets/assets.hpp"
#include "tzr/feature/requirements.hpp"
#include "tzr/lookalike_media/records.hpp"
#include "tzr/proto/data_room/compute_node.hpp"
#include "tzr/proto/data_room/data_room.hpp"
#include "tzr/proto/encoded_bytes.hpp"
#include "tzr/validation/shared/nodes.hpp"

namespace tzr::lookalike_media::early {

struct Profile {
  std::string_view archive_path;  // where containers mount the package archive
  assets::AssetKey package;
  validation::shared::Generation audiences_validation;
  bool unique_audience_rows;      // one row per (matching id, audience type)
  bool audiences_ingested_alone;  // else "ingest_matching_info" ingests them with the matching
  bool all_roles_run_audience_sizes;
  bool agency_writes_activated_audiences;
  // The run scripts that differ between the rooms besides the package: the
  // overlap, the consentless insights (both read the audiences and the
  // matching data) and the insights of the activated lists.
  assets::AssetKey overlap_script;
  assets::AssetKey consentless_insights_script;
  assets::AssetKey modelled_insights_script;
};

// What a room switches on, from its feature list or its record.
struct Switches {
  std::optional<proto::data_room::WindowRateLimitingConfig> dataset_window;  // on every leaf
  bool audit_log = false;
  bool dev_computations = false;
};

// The room of one record. Throws CompileError.
template <class Record>
proto::data_room::DataRoom compile_room(const Record& record, const Switches& switches,
                                        const Profile& profile);
// The same room's framed encoding, each element written as it is built.
template <class Record>
proto::EncodedBytes compile_room_encoded(const Record& record, const Switches& switches,
                                         const Profile& profile);

}  // namespace tzr::lookalike_media::early
