#pragma once
// The stored audience builder room document and its operations.
//
// JSON: {"v0":{"features":[...],"consumes":{...},"compute":{"vN":{...}}|null}}.
// The document's own version ("v0") is independent of the compute version
// (v0 to v6). The compute is read leniently: a value this build cannot read
// (a later version, a damaged record, null) becomes Unknown, written back as
// null; such a room still answers features, requirements and compatibility,
// and refuses to compile or upgrade.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tzr/audience_builder/versions.hpp"
#include "tzr/json/codec.hpp"
#include "tzr/media/consumer_requirements.hpp"
#include "tzr/proto/data_room/data_room.hpp"
#include "tzr/proto/encoded_bytes.hpp"

namespace tzr::audience_builder::data_room {

using media::ConsumerRequirements;

using AbMediaCompute = media::VersionedCompute<ComputeVersions, "AbMediaCompute">;
// The creation parameters of each version; those of a version not created
// by this build are refused when they are read.
using CreateAbMediaDcr = media::VersionedCreate<ComputeVersions, "CreateAbMediaDcr">;

// A known compute, or Unknown (the unreadable value is not kept).
using AbMediaComputeOrUnknown = json::Lenient<AbMediaCompute>;

struct AbMediaDcrInner {
  std::vector<std::string> features;
  ConsumerRequirements consumes;
  AbMediaComputeOrUnknown compute;

  bool operator==(const AbMediaDcrInner&) const = default;
  static constexpr auto json_schema() {
    using S = AbMediaDcrInner;
    return json::record("AbMediaDcrInner", json::field("features", &S::features),
                        json::field("consumes", &S::consumes), json::field("compute", &S::compute));
  }
};

struct AbMediaDcr {
  std::variant<AbMediaDcrInner> value;

  AbMediaDcrInner& inner() { return std::get<0>(value); }
  const AbMediaDcrInner& inner() const { return std::get<0>(value); }

  bool operator==(const AbMediaDcr&) const = default;
  static constexpr auto json_schema() {
    return json::tagged("AbMediaDcr", &AbMediaDcr::value, json::newtype<AbMediaDcrInner>("v0"));
  }
};

// Reading a whole document from text or bytes, and writing it compactly;
// reading failures are json::Error.
AbMediaDcr read_ab_media_dcr_json(std::string_view text);
AbMediaDcr read_ab_media_dcr_json(std::span<const std::uint8_t> bytes);
std::string write_ab_media_dcr_json(const AbMediaDcr& dcr);

// ---- operations (failures are CompileError) ---------------------------------------

// Creation input (text) to the new document's text.
std::string create_serialized(std::string_view input);
// The new document of one version's creation input.
AbMediaDcr create(CreateAbMediaDcr input);
// The compiled room, length-delimited.
std::vector<std::uint8_t> compile_serialized(std::string_view input);
// The same bytes, each element written into the output as it is built.
proto::EncodedBytes compile_serialized_encoded(std::string_view input);
proto::data_room::DataRoom compile(const AbMediaDcr& dcr);
// The stored feature list, as stored.
std::vector<std::string> get_features_serialized(std::string_view input);
// The stored consumer requirements as JSON.
std::string get_requirements_serialized(std::string_view input);
// Moves the compute one version at a time up to v6; features and
// requirements are kept as they are.
AbMediaDcr convert_any_to_latest(AbMediaDcr dcr);

}  // namespace tzr::audience_builder::data_room
