#pragma once
// Requests about one audience builder room: the JSON document a client sends
// (one key, the request kind, whose value holds the kind's parameters), its
// reader, and the compiler that turns it into the driver's ZelRequest.
//
//   Bytes out = request::compile_serialized(text, user_auth_bytes);
//
// The kinds come in six payload shapes; each kind keeps its own name in
// messages even where its shape equals another kind's.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "tzr/audience_builder/audience.hpp"
#include "tzr/audience_builder/data_room.hpp"
#include "tzr/proto/zel_driver/request.hpp"

namespace tzr::audience_builder::request {

using audience::RequestedAudiencePayload;

// In index order: the order of the unmatched-kind message and of dispatch.
enum class RequestKind : std::uint8_t {
  PublishDataRoom,
  RetrieveDataRoom,
  PublishAudiencesDataset,
  UnpublishAudiencesDataset,
  PublishMatchingDataset,
  UnpublishMatchingDataset,
  PublishDemographicsDataset,
  UnpublishDemographicsDataset,
  PublishSegmentsDataset,
  UnpublishSegmentsDataset,
  PublishEmbeddingsDataset,
  UnpublishEmbeddingsDataset,
  PublishAudiencesJson,
  UnpublishAudiencesJson,
  RetrievePublishedDatasets,
  ComputeInsights,
  GetMatchingValidationReport,
  GetSegmentsValidationReport,
  GetDemographicsValidationReport,
  GetAudiencesValidationReport,
  GetLookalikeAudienceStatistics,
  ComputeOverlapStatistics,
  GetAudienceUserListForPublisher,
  GetAudienceUserListForAdvertiser,
  GetAudienceUserListForPublisherLal,
  GetAudienceUserListForAdvertiserLal,
  GetAudiencesForPublisher,
  GetAudiencesForAdvertiser,
  IngestAudiencesReport,
  RetrieveModelQualityReport,
  RunCreateAudienceUserList,
  RunCreateAudienceUserListLal,
  EstimateAudienceSizeForAdvertiser,
  EstimateAudienceSizeForPublisher,
  EstimateAudienceSizeForAdvertiserLal,
  EstimateAudienceSizeForPublisherLal,
  GetDataAttributes,
  PythonEnvReport,
};
inline constexpr std::size_t kRequestKinds = 38;

// The document key of each kind, in index order.
extern const std::array<std::string_view, kRequestKinds> kKindNames;
std::string_view kind_name(RequestKind kind);
// Whether the kind runs a computation of the room.
bool is_compute(RequestKind kind);
// The room computation that a compute kind runs; empty for the other kinds.
std::string compute_node_name(RequestKind kind);

// The six payload shapes. Hexadecimal fields stay text until compiled.
struct PublishDataRoomPayload {
  data_room::AbMediaDcr data_room{};
  bool show_organization_logo = false;
  bool require_password = false;
};
struct RoomPayload {
  std::string data_room_id_hex{};
};
struct DatasetPayload {
  std::string data_room_id_hex{};
  std::string dataset_hash_hex{};
  std::string encryption_key_hex{};
  std::string scope_id_hex{};
};
struct ComputePayload {
  std::string data_room_id_hex{};
  std::string scope_id_hex{};
};
struct AudiencePayload {
  std::string data_room_id_hex{};
  std::string scope_id_hex{};
  RequestedAudiencePayload generate_audience{};
};
struct LookalikeAudiencePayload {
  std::string data_room_id_hex{};
  std::string scope_id_hex{};
  RequestedAudiencePayload generate_audience{};
  RequestedAudiencePayload lal_audience{};
};

struct AbMediaRequest {
  using Payload = std::variant<PublishDataRoomPayload, RoomPayload, DatasetPayload,
                               ComputePayload, AudiencePayload, LookalikeAudiencePayload>;
  RequestKind kind{};
  Payload payload{};
};

// Reads a whole request text. Throws json::Error.
AbMediaRequest parse_ab_media_request_json(std::string_view text);

using ZelRequestKind = decltype(proto::zel_driver::ZelRequest::zel_request);

// An execute-compute request for one node, with the audience payloads as the
// parameters "generate_audience.json" and "lal_audience.json" where given.
// Throws CompileError.
ZelRequestKind mk_compute_request(std::string_view node_name, std::string_view data_room_id_hex,
                                  std::string_view scope_id_hex,
                                  const RequestedAudiencePayload* generate,
                                  const RequestedAudiencePayload* lal);

// The request kind that the driver runs for `request`. Throws CompileError.
ZelRequestKind compile(const AbMediaRequest& request);

// The request text and the caller's length-delimited UserAuth in, the
// length-delimited ZelRequest out. The request is compiled before the
// authentication is decoded. Throws CompileError.
proto::Bytes compile_serialized(std::string_view input,
                                std::span<const std::uint8_t> user_auth_serialized);

}  // namespace tzr::audience_builder::request
