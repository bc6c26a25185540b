#include "tzr/media_insights/request.hpp"

#include <utility>

#include "tzr/media/request_framing.hpp"
#include "tzr/proto/wire.hpp"

namespace tzr::media_insights::request {
namespace {

namespace zel = proto::zel_driver;

enum class Shape : std::uint8_t { Room, RoomId, Dataset, Compute, AudienceList };

struct KindInfo {
  std::string_view variant_name;  // as the reader's messages show it
  Shape shape;
  // The leaf a dataset kind publishes to or unpublishes from, or the
  // computation a compute kind runs.
  std::string_view node;
};

// In index order, beside kKindNames.
constexpr std::array<KindInfo, kRequestKinds> kKinds{{
    {"PublishDataRoom", Shape::Room, ""},
    {"RetrieveDataRoom", Shape::RoomId, ""},
    {"PublishAdvertiserDataset", Shape::Dataset, "audiences"},
    {"PublishPublisherUsersDataset", Shape::Dataset, "matching"},
    {"UnpublishPublisherUsersDataset", Shape::RoomId, "matching"},
    {"UnpublishAdvertiserDataset", Shape::RoomId, "audiences"},
    {"UnpublishDemographicsDataset", Shape::RoomId, "demographics"},
    {"UnpublishEmbeddingsDataset", Shape::RoomId, "embeddings"},
    {"UnpublishSegmentsDataset", Shape::RoomId, "segments"},
    {"RetrievePublishedDatasets", Shape::RoomId, ""},
    {"ComputeInsights", Shape::Compute, "compute_insights"},
    {"PublishDemographicsDataset", Shape::Dataset, "demographics"},
    {"PublishSegmentsDataset", Shape::Dataset, "segments"},
    {"PublishEmbeddingsDataset", Shape::Dataset, "embeddings"},
    {"PublishActivatedAudiencesConfig", Shape::Dataset, "activated_audiences.json"},
    {"UnpublishActivatedAudiencesConfig", Shape::RoomId, "activated_audiences.json"},
    {"ComputeAvailableAudiences", Shape::Compute, "compute_available_audiences"},
    {"ComputeOverlapStatistics", Shape::Compute, "compute_overlap_statistics"},
    {"GetAudienceUserList", Shape::AudienceList, "get_audience_user_list"},
    {"GetAudienceUserListForAdvertiser", Shape::AudienceList,
     "get_audience_user_list_for_advertiser"},
    {"GetAudiencesForPublisher", Shape::Compute, "get_audiences_for_publisher"},
    {"GetAudiencesForAdvertiser", Shape::Compute, "get_audiences_for_advertiser"},
    {"IngestAudiencesReport", Shape::Compute, "ingest_audiences_report"},
    {"RetrieveModelQualityReport", Shape::Compute, "retrieve_model_quality_report"},
}};

MediaInsightsRequest::Payload read_payload_of(json::Reader& reader, const KindInfo& info) {
  constexpr std::string_view prefix = "struct variant MediaInsightsRequest::";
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
    case Shape::AudienceList: {
      using P = AudienceListPayload;
      return media::request::read_payload<P>(
          reader, prefix, name, json::field("dataRoomIdHex", &P::data_room_id_hex),
          json::field("scopeIdHex", &P::scope_id_hex),
          json::field("requestedAudience", &P::requested_audience));
    }
  }
  throw CompileError("unreachable request shape");
}

using media::request::decode_hex;
using media::request::execute;

zel::PublishDatasetToDataRoomRequest publish_dataset(const DatasetPayload& p,
                                                     std::string_view leaf) {
  return media::request::publish_dataset({.data_room_id_hex = p.data_room_id_hex,
                                          .dataset_hash_hex = p.dataset_hash_hex,
                                          .encryption_key_hex = p.encryption_key_hex,
                                          .scope_id_hex = p.scope_id_hex},
                                         leaf);
}

zel::CreateDataRoomRequest publish_data_room(const PublishDataRoomPayload& p) {
  return media::request::publish_data_room(
      p.data_room, [](const auto& room) { return data_room::compile(room); },
      p.show_organization_logo, p.require_password, zel::DataRoomKind::MediaInsights);
}

}  // namespace

const std::array<std::string_view, kRequestKinds> kKindNames{
    "publishDataRoom",
    "retrieveDataRoom",
    "publishAdvertiserDataset",
    "publishPublisherUsersDataset",
    "unpublishPublisherUsersDataset",
    "unpublishAdvertiserDataset",
    "unpublishDemographicsDataset",
    "unpublishEmbeddingsDataset",
    "unpublishSegmentsDataset",
    "retrievePublishedDatasets",
    "computeInsights",
    "publishDemographicsDataset",
    "publishSegmentsDataset",
    "publishEmbeddingsDataset",
    "publishActivatedAudiencesConfig",
    "unpublishActivatedAudiencesConfig",
    "computeAvailableAudiences",
    "computeOverlapStatistics",
    "getAudienceUserList",
    "getAudienceUserListForAdvertiser",
    "getAudiencesForPublisher",
    "getAudiencesForAdvertiser",
    "ingestAudiencesReport",
    "retrieveModelQualityReport",
};

std::string_view kind_name(RequestKind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }

std::string_view compute_node_name(RequestKind kind) {
  const KindInfo& info = kKinds[static_cast<std::size_t>(kind)];
  const bool computes = info.shape == Shape::Compute || info.shape == Shape::AudienceList;
  return computes ? info.node : std::string_view{};
}

MediaInsightsRequest parse_media_insights_request_json(std::string_view text) {
  json::Reader reader(text);
  MediaInsightsRequest request =
      reader.read_enum(kKindNames, [&](std::size_t index, json::Reader::VariantAccess& access) {
        // Every kind carries a payload, so a bare kind name is refused.
        if (access.bare()) {
          throw json::Error::invalid_type(json::Unexpected::unit_variant(), "struct variant");
        }
        MediaInsightsRequest out;
        out.kind = static_cast<RequestKind>(index);
        out.payload = read_payload_of(access.newtype(), kKinds[index]);
        return out;
      });
  reader.end();
  return request;
}

ZelRequestKind compile(const MediaInsightsRequest& request) {
  const RequestKind kind = request.kind;
  const KindInfo& info = kKinds[static_cast<std::size_t>(kind)];
  switch (info.shape) {
    case Shape::Room:
      return publish_data_room(std::get<PublishDataRoomPayload>(request.payload));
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
    case Shape::Dataset:
      return publish_dataset(std::get<DatasetPayload>(request.payload), info.node);
    case Shape::Compute: {
      const auto& p = std::get<ComputePayload>(request.payload);
      return execute(p.data_room_id_hex, p.scope_id_hex, info.node);
    }
    case Shape::AudienceList: {
      const auto& p = std::get<AudienceListPayload>(request.payload);
      zel::ExecuteComputeRequest out = execute(p.data_room_id_hex, p.scope_id_hex, info.node);
      try {
        out.parameters.emplace("requested_audience.json", json::to_string(p.requested_audience));
      } catch (const json::Error& e) {
        throw e.to_compile_error();
      }
      return out;
    }
  }
  throw CompileError("unreachable request shape");
}

proto::Bytes compile_serialized(std::string_view input,
                                std::span<const std::uint8_t> user_auth_serialized) {
  return media::request::compile_serialized(
      input, user_auth_serialized,
      [](std::string_view text) { return parse_media_insights_request_json(text); },
      [](const MediaInsightsRequest& request) { return compile(request); });
}

}  // namespace tzr::media_insights::request
