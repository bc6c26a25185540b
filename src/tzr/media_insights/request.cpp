/*
 * Describes each request kind in one table, giving its document key, its payload shape and the
 * room node it concerns. The shared Requests template reads and compiles requests from that table,
 * using data_room::compile for the room itself. The name lookups index the same table by the
 * enum's value, so table and RequestKind must keep the same order.
 */
#include "tzr/media_insights/request.hpp"

#include <utility>

namespace tzr::media_insights::request {
namespace {

using media::request::KindInfo;
using media::request::Shape;

// In index order: the order of RequestKind.
constexpr auto kKinds = media::request::join(
    media::request::kRoomAndDatasetKinds,
    std::array<KindInfo, 1>{{{"computeInsights", Shape::Compute, "compute_insights"}}},
    media::request::kPublisherDatasetKinds,
    std::array<KindInfo, 6>{{
        {"computeAvailableAudiences", Shape::Compute, "compute_available_audiences"},
        {"computeOverlapStatistics", Shape::Compute, "compute_overlap_statistics"},
        {"getAudienceUserList", Shape::Audience, "get_audience_user_list"},
        {"getAudienceUserListForAdvertiser", Shape::Audience,
         "get_audience_user_list_for_advertiser"},
        {"getAudiencesForPublisher", Shape::Compute, "get_audiences_for_publisher"},
        {"getAudiencesForAdvertiser", Shape::Compute, "get_audiences_for_advertiser"},
    }},
    media::request::kReportKinds);
// Checks the count only, so two swapped rows still build but give wrong names. ComputeInsights,
// for example, has value 10, so exactly ten rows must precede its own.
static_assert(kKinds.size() == kRequestKinds);

constexpr media::request::Options kOptions{
    .prefix = "struct variant MediaInsightsRequest::",
    .room_kind = proto::zel_driver::DataRoomKind::MediaInsights};

using Requests =
    media::request::Requests<MediaInsightsRequest, kKinds, kOptions, &data_room::compile>;

}  // namespace

const std::array<std::string_view, kRequestKinds> kKindNames = media::request::keys_of(kKinds);

// The value is used as an index without a range check, so it must be one of the enumerators.
std::string_view kind_name(RequestKind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }

// The shape decides whether a node name is returned; response.cpp uses the result to say which
// computation's output it writes.
std::string_view compute_node_name(RequestKind kind) {
  const KindInfo& info = kKinds[static_cast<std::size_t>(kind)];
  return media::request::runs_computation(info.shape) ? info.node : std::string_view{};
}

MediaInsightsRequest parse_media_insights_request_json(std::string_view text) {
  return Requests::parse(text);
}

proto::Bytes compile_serialized(std::string_view input,
                                std::span<const std::uint8_t> user_auth_serialized) {
  return Requests::compile_serialized(input, user_auth_serialized);
}

}  // namespace tzr::media_insights::request
