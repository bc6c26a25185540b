#include "tzr/audience_builder/request.hpp"

#include <optional>
#include <utility>

#include "tzr/media/request_framing.hpp"
#include "tzr/validation/env/python_env.hpp"
#include "tzr/validation/shared/nodes.hpp"

namespace tzr::audience_builder::request {
namespace {

namespace zel = proto::zel_driver;
using media::request::decode_hex;

enum class Shape : std::uint8_t { Room, RoomId, Dataset, Compute, Audience, LookalikeAudience };

// How a compute kind's node name is formed from `node`.
enum class NodeName : std::uint8_t { Fixed, ValidationReport, EnvironmentReport };

struct KindInfo {
  std::string_view variant_name;  // as the reader's messages show it
  Shape shape;
  // The leaf a dataset kind publishes to or unpublishes from, or what a
  // compute kind's node name is formed from.
  std::string_view node = {};
  NodeName node_name = NodeName::Fixed;
};

// In index order, beside kKindNames.
constexpr std::array<KindInfo, kRequestKinds> kKinds{{
    {"PublishDataRoom", Shape::Room},
    {"RetrieveDataRoom", Shape::RoomId},
    {"PublishAudiencesDataset", Shape::Dataset, "audiences"},
    {"UnpublishAudiencesDataset", Shape::RoomId, "audiences"},
    {"PublishMatchingDataset", Shape::Dataset, "matching"},
    {"UnpublishMatchingDataset", Shape::RoomId, "matching"},
    {"PublishDemographicsDataset", Shape::Dataset, "demographics"},
    {"UnpublishDemographicsDataset", Shape::RoomId, "demographics"},
    {"PublishSegmentsDataset", Shape::Dataset, "segments"},
    {"UnpublishSegmentsDataset", Shape::RoomId, "segments"},
    {"PublishEmbeddingsDataset", Shape::Dataset, "embeddings"},
    {"UnpublishEmbeddingsDataset", Shape::RoomId, "embeddings"},
    {"PublishAudiencesJson", Shape::Dataset, "audiences.json"},
    {"UnpublishAudiencesJson", Shape::RoomId, "audiences.json"},
    {"RetrievePublishedDatasets", Shape::RoomId},
    {"ComputeInsights", Shape::Compute, "compute_insights"},
    {"GetMatchingValidationReport", Shape::Compute, "matching", NodeName::ValidationReport},
    {"GetSegmentsValidationReport", Shape::Compute, "segments", NodeName::ValidationReport},
    {"GetDemographicsValidationReport", Shape::Compute, "demographics", NodeName::ValidationReport},
    {"GetAudiencesValidationReport", Shape::Compute, "audiences", NodeName::ValidationReport},
    {"GetLookalikeAudienceStatistics", Shape::Audience, "get_lookalike_audience_statistics_id"},
    {"ComputeOverlapStatistics", Shape::Compute, "compute_overlap_statistics"},
    {"GetAudienceUserListForPublisher", Shape::Audience, "get_audience_user_list_for_publisher"},
    {"GetAudienceUserListForAdvertiser", Shape::Audience, "get_audience_user_list_for_advertiser"},
    {"GetAudienceUserListForPublisherLal", Shape::LookalikeAudience,
     "get_audience_user_list_for_publisher_lal"},
    {"GetAudienceUserListForAdvertiserLal", Shape::LookalikeAudience,
     "get_audience_user_list_for_advertiser_lal"},
    {"GetAudiencesForPublisher", Shape::Compute, "get_audiences_for_publisher"},
    {"GetAudiencesForAdvertiser", Shape::Compute, "get_audiences_for_advertiser"},
    {"IngestAudiencesReport", Shape::Compute, "ingest_audiences_report"},
    {"RetrieveModelQualityReport", Shape::Compute, "retrieve_model_quality_report"},
    {"RunCreateAudienceUserList", Shape::Audience, "run_create_audience_user_list"},
    {"RunCreateAudienceUserListLal", Shape::LookalikeAudience, "run_create_audience_user_list_lal"},
    {"EstimateAudienceSizeForAdvertiser", Shape::Audience, "estimate_audience_size_for_advertiser"},
    {"EstimateAudienceSizeForPublisher", Shape::Audience, "estimate_audience_size_for_publisher"},
    {"EstimateAudienceSizeForAdvertiserLal", Shape::LookalikeAudience,
     "estimate_audience_size_for_advertiser_lal"},
    {"EstimateAudienceSizeForPublisherLal", Shape::LookalikeAudience,
     "estimate_audience_size_for_publisher_lal"},
    {"GetDataAttributes", Shape::Compute, "get_data_attributes"},
    {"PythonEnvReport", Shape::Compute, "vx_media_dcr_python", NodeName::EnvironmentReport},
}};

const KindInfo& info_of(RequestKind kind) { return kKinds[static_cast<std::size_t>(kind)]; }

AbMediaRequest::Payload read_payload_of(json::Reader& reader, const KindInfo& info) {
  constexpr std::string_view prefix = "struct variant AbMediaRequest::";
  const std::string_view name = info.variant_name;
  switch (info.shape) {
    case Shape::Room:
      return media::request::read_room_payload<PublishDataRoomPayload>(reader, prefix, name);
    case Shape::RoomId:
      return media::request::read_room_id_payload<RoomPayload>(reader, prefix, name);
    case Shape::Dataset:
      return media::request::read_dataset_payload<DatasetPayload>(reader, prefix, name);
    case Shape::Compute:
      return media::request::read_compute_payload<ComputePayload>(reader, prefix, name);
    case Shape::Audience: {
      using P = AudiencePayload;
      return media::request::read_payload<P>(
          reader, prefix, name, json::field("dataRoomIdHex", &P::data_room_id_hex),
          json::field("scopeIdHex", &P::scope_id_hex),
          json::field("generateAudience", &P::generate_audience));
    }
    case Shape::LookalikeAudience: {
      using P = LookalikeAudiencePayload;
      return media::request::read_payload<P>(reader, prefix, name,
                                             json::field("dataRoomIdHex", &P::data_room_id_hex),
                                             json::field("scopeIdHex", &P::scope_id_hex),
                                             json::field("generateAudience", &P::generate_audience),
                                             json::field("lalAudience", &P::lal_audience));
    }
  }
  throw CompileError("unreachable request shape");
}

std::string payload_text(const RequestedAudiencePayload& payload) {
  try {
    return json::to_string(payload);
  } catch (const json::Error& e) {
    throw e.to_compile_error();
  }
}

}  // namespace

const std::array<std::string_view, kRequestKinds> kKindNames{
    "publishDataRoom",
    "retrieveDataRoom",
    "publishAudiencesDataset",
    "unpublishAudiencesDataset",
    "publishMatchingDataset",
    "unpublishMatchingDataset",
    "publishDemographicsDataset",
    "unpublishDemographicsDataset",
    "publishSegmentsDataset",
    "unpublishSegmentsDataset",
    "publishEmbeddingsDataset",
    "unpublishEmbeddingsDataset",
    "publishAudiencesJson",
    "unpublishAudiencesJson",
    "retrievePublishedDatasets",
    "computeInsights",
    "getMatchingValidationReport",
    "getSegmentsValidationReport",
    "getDemographicsValidationReport",
    "getAudiencesValidationReport",
    "getLookalikeAudienceStatistics",
    "computeOverlapStatistics",
    "getAudienceUserListForPublisher",
    "getAudienceUserListForAdvertiser",
    "getAudienceUserListForPublisherLal",
    "getAudienceUserListForAdvertiserLal",
    "getAudiencesForPublisher",
    "getAudiencesForAdvertiser",
    "ingestAudiencesReport",
    "retrieveModelQualityReport",
    "runCreateAudienceUserList",
    "runCreateAudienceUserListLal",
    "estimateAudienceSizeForAdvertiser",
    "estimateAudienceSizeForPublisher",
    "estimateAudienceSizeForAdvertiserLal",
    "estimateAudienceSizeForPublisherLal",
    "getDataAttributes",
    "pythonEnvReport",
};

std::string_view kind_name(RequestKind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }

bool is_compute(RequestKind kind) {
  const Shape shape = info_of(kind).shape;
  return shape == Shape::Compute || shape == Shape::Audience || shape == Shape::LookalikeAudience;
}

std::string compute_node_name(RequestKind kind) {
  if (!is_compute(kind)) return {};
  const KindInfo& info = info_of(kind);
  switch (info.node_name) {
    case NodeName::ValidationReport:
      return validation::shared::get_validation_report_id(info.node);
    case NodeName::EnvironmentReport:
      return validation::env::get_env_report_id(info.node);
    case NodeName::Fixed:
      break;
  }
  return std::string(info.node);
}

AbMediaRequest parse_ab_media_request_json(std::string_view text) {
  json::Reader reader(text);
  AbMediaRequest request =
      reader.read_enum(kKindNames, [&](std::size_t index, json::Reader::VariantAccess& access) {
        // Every kind carries a payload, so a bare kind name is refused.
        if (access.bare()) {
          throw json::Error::invalid_type(json::Unexpected::unit_variant(), "struct variant");
        }
        AbMediaRequest out;
        out.kind = static_cast<RequestKind>(index);
        out.payload = read_payload_of(access.newtype(), kKinds[index]);
        return out;
      });
  reader.end();
  return request;
}

ZelRequestKind mk_compute_request(std::string_view node_name, std::string_view data_room_id_hex,
                                  std::string_view scope_id_hex,
                                  const RequestedAudiencePayload* generate,
                                  const RequestedAudiencePayload* lal) {
  // The payloads are written before any id is decoded, so their failures
  // come first.
  std::optional<std::string> generate_text;
  std::optional<std::string> lal_text;
  if (generate != nullptr) generate_text = payload_text(*generate);
  if (lal != nullptr) lal_text = payload_text(*lal);
  zel::ExecuteComputeRequest out =
      media::request::execute(data_room_id_hex, scope_id_hex, node_name);
  if (generate_text) out.parameters.emplace("generate_audience.json", std::move(*generate_text));
  if (lal_text) out.parameters.emplace("lal_audience.json", std::move(*lal_text));
  return out;
}

ZelRequestKind compile(const AbMediaRequest& request) {
  const RequestKind kind = request.kind;
  const KindInfo& info = info_of(kind);
  switch (info.shape) {
    case Shape::Room: {
      const auto& p = std::get<PublishDataRoomPayload>(request.payload);
      return media::request::publish_data_room(
          p.data_room, [](const data_room::AbMediaDcr& room) { return data_room::compile(room); },
          p.show_organization_logo, p.require_password, zel::DataRoomKind::AudienceBuilder);
    }
    case Shape::RoomId: {
      const auto& p = std::get<RoomPayload>(request.payload);
      if (kind == RequestKind::RetrieveDataRoom) {
        return zel::RetrieveDataRoomRequest{.data_room_id = decode_hex(p.data_room_id_hex)};
      }
      if (kind == RequestKind::RetrievePublishedDatasets) {
        return zel::RetrievePublishedDatasetsRequest{.data_room_id =
                                                         decode_hex(p.data_room_id_hex)};
      }
      return zel::RemovePublishedDatasetRequest{.data_room_id = decode_hex(p.data_room_id_hex),
                                                .leaf_id = std::string(info.node)};
    }
    case Shape::Dataset: {
      const auto& p = std::get<DatasetPayload>(request.payload);
      return media::request::publish_dataset(
          {p.data_room_id_hex, p.dataset_hash_hex, p.encryption_key_hex, p.scope_id_hex},
          info.node);
    }
    case Shape::Compute: {
      const auto& p = std::get<ComputePayload>(request.payload);
      return mk_compute_request(compute_node_name(kind), p.data_room_id_hex, p.scope_id_hex,
                                nullptr, nullptr);
    }
    case Shape::Audience: {
      const auto& p = std::get<AudiencePayload>(request.payload);
      return mk_compute_request(compute_node_name(kind), p.data_room_id_hex, p.scope_id_hex,
                                &p.generate_audience, nullptr);
    }
    case Shape::LookalikeAudience: {
      const auto& p = std::get<LookalikeAudiencePayload>(request.payload);
      return mk_compute_request(compute_node_name(kind), p.data_room_id_hex, p.scope_id_hex,
                                &p.generate_audience, &p.lal_audience);
    }
  }
  throw CompileError("unreachable request shape");
}

proto::Bytes compile_serialized(std::string_view input,
                                std::span<const std::uint8_t> user_auth_serialized) {
  return media::request::compile_serialized(
      input, user_auth_serialized,
      [](std::string_view text) { return parse_ab_media_request_json(text); },
      [](const AbMediaRequest& request) { return compile(request); });
}

}  // namespace tzr::audience_builder::request
