/*
 * Describes the audience builder's request kinds in one table and instantiates the shared request
 * framing with it. A row holds a kind's document key, its payload shape and, where it has one, the
 * dataset or node name. Lookups use the RequestKind value as the row index, so rows and
 * enumerators must stay in step. Parsing and compiling go to the framing, which is given
 * data_room::compile for rooms and node_name for computations.
 */
#include "tzr/audience_builder/request.hpp"

#include <utility>

#include "tzr/validation/env/python_env.hpp"
#include "tzr/validation/shared/nodes.hpp"

namespace tzr::audience_builder::request {
namespace {

using media::request::KindInfo;
using media::request::Shape;

// In index order: the order of RequestKind.
constexpr auto kKinds = media::request::join(
    std::array<KindInfo, 28>{{
        {"publishDataRoom", Shape::Room},
        {"retrieveDataRoom", Shape::RetrieveRoom},
        {"publishAudiencesDataset", Shape::Dataset, "audiences"},
        {"unpublishAudiencesDataset", Shape::Unpublish, "audiences"},
        {"publishMatchingDataset", Shape::Dataset, "matching"},
        {"unpublishMatchingDataset", Shape::Unpublish, "matching"},
        {"publishDemographicsDataset", Shape::Dataset, "demographics"},
        {"unpublishDemographicsDataset", Shape::Unpublish, "demographics"},
        {"publishSegmentsDataset", Shape::Dataset, "segments"},
        {"unpublishSegmentsDataset", Shape::Unpublish, "segments"},
        {"publishEmbeddingsDataset", Shape::Dataset, "embeddings"},
        {"unpublishEmbeddingsDataset", Shape::Unpublish, "embeddings"},
        {"publishAudiencesJson", Shape::Dataset, "audiences.json"},
        {"unpublishAudiencesJson", Shape::Unpublish, "audiences.json"},
        {"retrievePublishedDatasets", Shape::RetrieveDatasets},
        {"computeInsights", Shape::Compute, "compute_insights"},
        {"getMatchingValidationReport", Shape::Compute, "matching"},
        {"getSegmentsValidationReport", Shape::Compute, "segments"},
        {"getDemographicsValidationReport", Shape::Compute, "demographics"},
        {"getAudiencesValidationReport", Shape::Compute, "audiences"},
        {"getLookalikeAudienceStatistics", Shape::Audience, "get_lookalike_audience_statistics_id"},
        {"computeOverlapStatistics", Shape::Compute, "compute_overlap_statistics"},
        {"getAudienceUserListForPublisher", Shape::Audience,
         "get_audience_user_list_for_publisher"},
        {"getAudienceUserListForAdvertiser", Shape::Audience,
         "get_audience_user_list_for_advertiser"},
        {"getAudienceUserListForPublisherLal", Shape::LookalikeAudience,
         "get_audience_user_list_for_publisher_lal"},
        {"getAudienceUserListForAdvertiserLal", Shape::LookalikeAudience,
         "get_audience_user_list_for_advertiser_lal"},
        {"getAudiencesForPublisher", Shape::Compute, "get_audiences_for_publisher"},
        {"getAudiencesForAdvertiser", Shape::Compute, "get_audiences_for_advertiser"},
    }},
    media::request::kReportKinds,
    std::array<KindInfo, 8>{{
        {"runCreateAudienceUserList", Shape::Audience, "run_create_audience_user_list"},
        {"runCreateAudienceUserListLal", Shape::LookalikeAudience,
         "run_create_audience_user_list_lal"},
        {"estimateAudienceSizeForAdvertiser", Shape::Audience,
         "estimate_audience_size_for_advertiser"},
        {"estimateAudienceSizeForPublisher", Shape::Audience,
         "estimate_audience_size_for_publisher"},
        {"estimateAudienceSizeForAdvertiserLal", Shape::LookalikeAudience,
         "estimate_audience_size_for_advertiser_lal"},
        {"estimateAudienceSizeForPublisherLal", Shape::LookalikeAudience,
         "estimate_audience_size_for_publisher_lal"},
        {"getDataAttributes", Shape::Compute, "get_data_attributes"},
        {"pythonEnvReport", Shape::Compute, "vx_media_dcr_python"},
    }});
// Checks the count only: 28 rows, the shared report kinds and 8 more must make 38, so kReportKinds
// has to supply two, in the places of IngestAudiencesReport and RetrieveModelQualityReport. Two
// swapped rows would still build, and each kind would then take the other's key, shape and node.
static_assert(kKinds.size() == kRequestKinds);

// The index is not checked, so the value must be a declared enumerator. ComputeInsights, for
// instance, has the value 15 and reads the sixteenth row, "computeInsights".
const KindInfo& info_of(RequestKind kind) { return kKinds[static_cast<std::size_t>(kind)]; }

// Gives the framing a lookup by plain index, the form its template argument takes here, and casts
// back to the enum for compute_node_name.
std::string node_name(std::size_t kind) {
  return compute_node_name(static_cast<RequestKind>(kind));
}

constexpr media::request::Options kOptions{
    .prefix = "struct variant AbMediaRequest::",
    .room_kind = proto::zel_driver::DataRoomKind::AudienceBuilder,
    // The audience files are written before any id is decoded, so their
    // failures come first.
    .audience_files_first = true};

using Requests =
    media::request::Requests<AbMediaRequest, kKinds, kOptions, &data_room::compile, &node_name>;

}  // namespace

// Taken from the same table that drives parsing, so the key a request is read under and the name
// given to its answer cannot drift apart.
const std::array<std::string_view, kRequestKinds> kKindNames = media::request::keys_of(kKinds);

std::string_view kind_name(RequestKind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }

// Decided by the row's payload shape rather than by a list of kinds, so a new kind is classified
// by its table row.
bool is_compute(RequestKind kind) { return media::request::runs_computation(info_of(kind).shape); }

// For a compute kind the row usually holds the node id itself, returned unchanged. The five kinds
// in the switch hold a base name instead, from which the report's id is derived:
// GetMatchingValidationReport passes "matching" to get_validation_report_id. A new kind of that
// sort must be added to the switch, or the default branch returns its bare base name.
std::string compute_node_name(RequestKind kind) {
  // Dataset kinds have a name in the same column, such as "matching" for publishMatchingDataset;
  // without this test it would be returned as if it were a computation.
  if (!is_compute(kind)) return {};
  const KindInfo& info = info_of(kind);
  switch (kind) {
    case RequestKind::GetMatchingValidationReport:
    case RequestKind::GetSegmentsValidationReport:
    case RequestKind::GetDemographicsValidationReport:
    case RequestKind::GetAudiencesValidationReport:
      return validation::shared::get_validation_report_id(info.node);
    case RequestKind::PythonEnvReport:
      return validation::env::get_env_report_id(info.node);
    default:
      return std::string(info.node);
  }
}

AbMediaRequest parse_ab_media_request_json(std::string_view text) { return Requests::parse(text); }

proto::Bytes compile_serialized(std::string_view input,
                                std::span<const std::uint8_t> user_auth_serialized) {
  return Requests::compile_serialized(input, user_auth_serialized);
}

}  // namespace tzr::audience_builder::request
