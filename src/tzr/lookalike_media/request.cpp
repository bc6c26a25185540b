/*
 * Holds one table of request kinds and hands it, with the room compiler, to the shared request
 * framing, which does the reading and compiling. A kind is its position in that table, so the
 * parsed request, the key names and the node lookup all depend on the same order. The response
 * side reads the request text again to get that position and choose the answer's form.
 */
#include "tzr/lookalike_media/request.hpp"

#include <utility>

namespace tzr::lookalike_media {
namespace {

using media::request::KindInfo;
using media::request::Shape;

// In index order.
constexpr auto kKinds = media::request::join(
    media::request::kRoomAndDatasetKinds,
    std::array<KindInfo, 2>{{
        {"calculateOverlapBasic", Shape::Compute, "overlap_basic"},
        {"calculateOverlapInsights", Shape::Compute, "consentless_overlap_insights"},
    }},
    media::request::kPublisherDatasetKinds,
    std::array<KindInfo, 6>{{
        {"calculateModelledAudienceInsights", Shape::Compute, "modelled_audience_insights"},
        {"calculateModelledAudienceInsightsView", Shape::Compute,
         "modelled_audience_insights_view"},
        {"computeAudienceSizes", Shape::Compute, "compute_audience_sizes"},
        {"getLookalikeAudience", Shape::Audience, "get_lookalike_audience"},
        {"viewPublishedActivatedAudiences", Shape::Compute, "view_published_activated_audiences"},
        {"viewActivatedAudiences", Shape::Compute, "view_activated_audiences"},
    }},
    media::request::kReportKinds);
// The eight kinds spelled out here leave 17 to the three shared lists; a kind added to any of them
// stops the build until kRequestKinds follows.
static_assert(kKinds.size() == kRequestKinds);

constexpr media::request::Options kOptions{
    .prefix = "struct variant LookalikeMediaRequest::",
    .room_kind = proto::zel_driver::DataRoomKind::LookalikeMedia,
    .bare_kind_positioned = true};

using Requests = media::request::Requests<LookalikeMediaRequest, kKinds, kOptions,
                                          &compile_lookalike_media_data_room>;

}  // namespace

// Taken from kKinds, so a name and a node looked up with one index belong to the same kind.
const std::array<std::string_view, kRequestKinds> kRequestKindNames =
    media::request::keys_of(kKinds);

// The index is not checked: `kind` must be below kRequestKinds. An empty result sends write_answer
// on to its publish and unpublish branches.
std::string_view request_compute_node_name(std::size_t kind) {
  const KindInfo& info = kKinds[kind];
  return media::request::runs_computation(info.shape) ? info.node : std::string_view{};
}

LookalikeMediaRequest read_lookalike_media_request_json(std::string_view text) {
  return Requests::parse(text);
}

proto::Bytes compile_lookalike_media_request_serialized(
    std::string_view input, std::span<const std::uint8_t> user_auth_serialized) {
  return Requests::compile_serialized(input, user_auth_serialized);
}

}  // namespace tzr::lookalike_media
