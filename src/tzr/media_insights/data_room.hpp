#pragma once
// The stored media insights room document and its operations.
//
// JSON: {"v0":{"features":[...],"consumes":{...},"compute":{"vN":{...}}|null}}.
// The document's own version ("v0") is independent of the compute version
// (v0 to v5). The compute is read leniently: a value this build cannot read
// (a later version, a damaged record, null) becomes Unknown, written back as
// null; such a room still answers features, requirements and compatibility,
// and refuses to compile or upgrade.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tzr/json/codec.hpp"
#include "tzr/media_insights/compatibility.hpp"
#include "tzr/media_insights/versions.hpp"
#include "tzr/proto/data_room/data_room.hpp"
#include "tzr/proto/zel_driver/response.hpp"

namespace tzr::media_insights::data_room {

using MediaInsightsCompute = media::VersionedCompute<ComputeVersions, "MediaInsightsCompute">;
// The creation parameters of each version; those of a version not created
// by this build are refused when they are read.
using CreateMediaInsightsDcr = media::VersionedCreate<ComputeVersions, "CreateMediaInsightsDcr">;

// A known compute, or Unknown (the unreadable value is not kept).
using MediaInsightsComputeOrUnknown = json::Lenient<MediaInsightsCompute>;

struct MediaInsightsDcrInner {
  std::vector<std::string> features;
  compatibility::ConsumerRequirements consumes;
  MediaInsightsComputeOrUnknown compute;

  bool operator==(const MediaInsightsDcrInner&) const = default;
  static constexpr auto json_schema() {
    using S = MediaInsightsDcrInner;
    return json::record("MediaInsightsDcrInner", json::field("features", &S::features),
                        json::field("consumes", &S::consumes), json::field("compute", &S::compute));
  }
};

struct MediaInsightsDcr {
  std::variant<MediaInsightsDcrInner> value;

  MediaInsightsDcrInner& inner() { return std::get<0>(value); }
  const MediaInsightsDcrInner& inner() const { return std::get<0>(value); }

  bool operator==(const MediaInsightsDcr&) const = default;
  static constexpr auto json_schema() {
    return json::tagged("MediaInsightsDcr", &MediaInsightsDcr::value,
                        json::newtype<MediaInsightsDcrInner>("v0"));
  }
};

// Reading and writing the document; reading failures are json::Error.
MediaInsightsDcr read_media_insights_dcr(std::string_view text);
std::string write_media_insights_dcr(const MediaInsightsDcr& dcr);

// ---- operations (failures are CompileError) ---------------------------------------

// Creation parameters (text) to the new document's text.
std::string create_serialized(std::string_view input);
// The new document of one version's creation parameters.
MediaInsightsDcr create(CreateMediaInsightsDcr parameters);
// The compiled room, length-delimited.
std::vector<std::uint8_t> compile_serialized(std::string_view input);
// The room of a document's text, for callers that encode it themselves.
proto::data_room::DataRoom compile_document(std::string_view input);
// The same room's framed encoding (compile_serialized's bytes).
proto::EncodedBytes compile_document_encoded(std::string_view input);
proto::data_room::DataRoom compile(const MediaInsightsDcr& dcr);
// The stored feature list, as stored.
std::vector<std::string> get_features_serialized(std::string_view input);
// The stored consumer requirements as JSON.
std::string get_requirements_serialized(std::string_view input);
// Moves the compute one version at a time up to v5; features and
// requirements are kept as they are.
MediaInsightsDcr convert_any_to_latest(MediaInsightsDcr dcr);

}  // namespace tzr::media_insights::data_room
