#pragma once
// The stored lookalike media room document and its operations.
//
// JSON: {"v0"|"v1"|"v2": legacy room} or
//       {"v3":{"features":[...],"consumes":{"optional":[...],"required":[...]},
//              "compute":{"v0"|"v1"|"v2"|"v3": record}|null}}.
// A wrapped room's compute is read leniently: a value this build cannot read
// (a later version, a damaged record, null) becomes Unknown, written back as
// null; such a room still answers features and consumed datasets and refuses
// to compile. Legacy rooms carry no feature list or requirements of their
// own: both are derived from the record when asked.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tzr/feature/requirements.hpp"
#include "tzr/json/codec.hpp"
#include "tzr/lookalike_media/versions.hpp"
#include "tzr/proto/data_room/data_room.hpp"
#include "tzr/proto/encoded_bytes.hpp"

namespace tzr::lookalike_media {

using LookalikeMediaDcrCompute =
    media::VersionedCompute<ComputeVersions, "LookalikeMediaDcrCompute">;

// A known compute, or Unknown (the unreadable value is not kept).
using LookalikeMediaDcrComputeOrUnknown = json::Lenient<LookalikeMediaDcrCompute>;

struct LookalikeMediaDcrWrapper {
  std::vector<std::string> features;
  feature::Requirements consumes;
  LookalikeMediaDcrComputeOrUnknown compute;

  bool operator==(const LookalikeMediaDcrWrapper&) const = default;
  static constexpr auto json_schema() {
    using S = LookalikeMediaDcrWrapper;
    return json::record("LookalikeMediaDcrWrapper", json::field("features", &S::features),
                        json::field("consumes", &S::consumes), json::field("compute", &S::compute));
  }
};

// The legacy rooms, then the wrapped room as "v3".
struct LookalikeMediaDataRoom {
  media::WithAlternative<LegacyVersions::Compute, LookalikeMediaDcrWrapper> value;

  bool operator==(const LookalikeMediaDataRoom&) const = default;
  static constexpr auto json_schema() {
    return media::version_envelope("LookalikeMediaDataRoom", &LookalikeMediaDataRoom::value);
  }
};

using CreateLookalikeMediaDcrCompute =
    media::VersionedCreate<ComputeVersions, "CreateLookalikeMediaDcrCompute">;

// A legacy room's creation parameters are the room itself.
struct CreateLookalikeMediaDataRoom {
  media::WithAlternative<LegacyVersions::Create, CreateLookalikeMediaDcrCompute> value;

  static constexpr auto json_schema() {
    return media::version_envelope("CreateLookalikeMediaDataRoom",
                                   &CreateLookalikeMediaDataRoom::value);
  }
};

// ---- reading and writing (failures are json::Error) --------------------------------

// One whole document; only whitespace may follow it.
LookalikeMediaDataRoom read_lookalike_media_data_room_json(std::string_view text);
LookalikeMediaDataRoom read_lookalike_media_data_room_json_bytes(
    std::span<const std::uint8_t> bytes);
CreateLookalikeMediaDataRoom read_create_lookalike_media_data_room_json(std::string_view text);
// Compact JSON; wrapper keys in the order features, consumes, compute.
std::string serialize(const LookalikeMediaDataRoom& room);

// ---- operations (failures are CompileError) ----------------------------------------

// The room of one set of creation parameters.
LookalikeMediaDataRoom create(CreateLookalikeMediaDataRoom parameters);
// The stored features; a legacy room's are its version's (legacy_features()).
std::vector<std::string> get_features(const LookalikeMediaDataRoom& room);
// The stored requirements, or those a legacy room's matching-id keys imply.
feature::Requirements get_requirements(const LookalikeMediaDataRoom& room);
proto::data_room::DataRoom compile_lookalike_media_data_room(const LookalikeMediaDataRoom& room);

// Text in, as the module's functions take it.
std::string create_lookalike_media_data_room_serialized(std::string_view input);
// The compiled room, length-delimited.
std::vector<std::uint8_t> compile_lookalike_media_data_room_serialized(std::string_view input);
// The same bytes; rooms of the compute versions that can are written as
// they are built.
proto::EncodedBytes compile_lookalike_media_data_room_encoded(std::string_view input);
std::vector<std::string> get_lookalike_media_data_room_features_serialized(std::string_view input);
// {"optional":[names],"required":[names]}: the DATASET flags of each list.
std::string get_lookalike_media_data_room_consumed_datasets_serialized(std::string_view input);
// The room node that takes a data lab's dataset of this type, or "Unknown".
std::string_view node_name_from_data_lab_data_type(std::string_view data_type);

}  // namespace tzr::lookalike_media
