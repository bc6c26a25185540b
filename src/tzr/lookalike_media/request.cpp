#include "tzr/lookalike_media/request.hpp"

#include <utility>

#include "tzr/media/request_framing.hpp"

namespace tzr::lookalike_media {
namespace {

namespace zel = proto::zel_driver;
using media::request::decode_hex;

enum class Shape : std::uint8_t { Room, RoomId, Dataset, Compute, Audience };

struct KindInfo {
  std::string_view variant_name;  // as the reader's messages show it
  Shape shape;
  // The leaf a dataset kind publishes to or unpublishes from, or the
  // computation a compute kind runs.
  std::string_view node;
};

constexpr std::size_t RETRIEVE_DATA_ROOM = 1;
constexpr std::size_t RETRIEVE_PUBLISHED_DATASETS = 9;

// In index order, beside kRequestKindNames.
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
    {"CalculateOverlapBasic", Shape::Compute, "overlap_basic"},
    {"CalculateOverlapInsights", Shape::Compute, "consentless_overlap_insights"},
    {"PublishDemographicsDataset", Shape::Dataset, "demographics"},
    {"PublishSegmentsDataset", Shape::Dataset, "segments"},
    {"PublishEmbeddingsDataset", Shape::Dataset, "embeddings"},
    {"PublishActivatedAudiencesConfig", Shape::Dataset, "activated_audiences.json"},
    {"UnpublishActivatedAudiencesConfig", Shape::RoomId, "activated_audiences.json"},
    {"CalculateModelledAudienceInsights", Shape::Compute, "modelled_audience_insights"},
    {"CalculateModelledAudienceInsightsView", Shape::Compute, "modelled_audience_insights_view"},
    {"ComputeAudienceSizes", Shape::Compute, "compute_audience_sizes"},
    {"GetLookalikeAudience", Shape::Audience, "get_lookalike_audience"},
    {"ViewPublishedActivatedAudiences", Shape::Compute, "view_published_activated_audiences"},
    {"ViewActivatedAudiences", Shape::Compute, "view_activated_audiences"},
    {"IngestAudiencesReport", Shape::Compute, "ingest_audiences_report"},
    {"RetrieveModelQualityReport", Shape::Compute, "retrieve_model_quality_report"},
}};

LookalikeMediaRequest::Payload read_payload_of(json::Reader& reader, const KindInfo& info) {
  constexpr std::string_view prefix = "struct variant LookalikeMediaRequest::";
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
          json::field("requestedAudience", &P::requested_audience));
    }
  }
  throw CompileError("unreachable request shape");
}

}  // namespace

const std::array<std::string_view, kRequestKinds> kRequestKindNames{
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
    "calculateOverlapBasic",
    "calculateOverlapInsights",
    "publishDemographicsDataset",
    "publishSegmentsDataset",
    "publishEmbeddingsDataset",
    "publishActivatedAudiencesConfig",
    "unpublishActivatedAudiencesConfig",
    "calculateModelledAudienceInsights",
    "calculateModelledAudienceInsightsView",
    "computeAudienceSizes",
    "getLookalikeAudience",
    "viewPublishedActivatedAudiences",
    "viewActivatedAudiences",
    "ingestAudiencesReport",
    "retrieveModelQualityReport",
};

std::string_view request_compute_node_name(std::size_t kind) {
  const KindInfo& info = kKinds[kind];
  const bool computes = info.shape == Shape::Compute || info.shape == Shape::Audience;
  return computes ? info.node : std::string_view{};
}

LookalikeMediaRequest read_lookalike_media_request_json(std::string_view text) {
  json::Reader reader(text);
  LookalikeMediaRequest request = reader.read_enum(
      kRequestKindNames, [&](std::size_t index, json::Reader::VariantAccess& access) {
        // Every kind carries a payload, so a bare kind name is refused.
        if (access.bare()) {
          json::Error error =
              json::Error::invalid_type(json::Unexpected::unit_variant(), "struct variant");
          reader.fix_position(error);
          throw error;
        }
        LookalikeMediaRequest out;
        out.kind = index;
        out.payload = read_payload_of(access.newtype(), kKinds[index]);
        return out;
      });
  reader.end();
  return request;
}

ZelRequestKind compile_lookalike_media_request(const LookalikeMediaRequest& request) {
  const KindInfo& info = kKinds[request.kind];
  switch (info.shape) {
    case Shape::Room: {
      const auto& p = std::get<PublishDataRoomPayload>(request.payload);
      return media::request::publish_data_room(
          p.data_room,
          [](const LookalikeMediaDataRoom& room) {
            return compile_lookalike_media_data_room(room);
          },
          p.show_organization_logo, p.require_password, zel::DataRoomKind::LookalikeMedia);
    }
    case Shape::RoomId: {
      const auto& p = std::get<RoomPayload>(request.payload);
      if (request.kind == RETRIEVE_DATA_ROOM) {
        return zel::RetrieveDataRoomRequest{.data_room_id = decode_hex(p.data_room_id_hex)};
      }
      if (request.kind == RETRIEVE_PUBLISHED_DATASETS) {
        return zel::RetrievePublishedDatasetsRequest{.data_room_id =
                                                         decode_hex(p.data_room_id_hex)};
      }
      return zel::RemovePublishedDatasetRequest{.data_room_id = decode_hex(p.data_room_id_hex),
                                                .leaf_id = std::string(info.node)};
    }
    case Shape::Dataset: {
      const auto& p = std::get<DatasetPayload>(request.payload);
      return media::request::publish_dataset({.data_room_id_hex = p.data_room_id_hex,
                                              .dataset_hash_hex = p.dataset_hash_hex,
                                              .encryption_key_hex = p.encryption_key_hex,
                                              .scope_id_hex = p.scope_id_hex},
                                             info.node);
    }
    case Shape::Compute: {
      const auto& p = std::get<ComputePayload>(request.payload);
      return media::request::execute(p.data_room_id_hex, p.scope_id_hex, info.node);
    }
    case Shape::Audience: {
      const auto& p = std::get<AudiencePayload>(request.payload);
      zel::ExecuteComputeRequest out =
          media::request::execute(p.data_room_id_hex, p.scope_id_hex, info.node);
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

proto::Bytes compile_lookalike_media_request_serialized(
    std::string_view input, std::span<const std::uint8_t> user_auth_serialized) {
  return media::request::compile_serialized(
      input, user_auth_serialized,
      [](std::string_view text) { return read_lookalike_media_request_json(text); },
      [](const LookalikeMediaRequest& request) {
        return compile_lookalike_media_request(request);
      });
}

}  // namespace tzr::lookalike_media
