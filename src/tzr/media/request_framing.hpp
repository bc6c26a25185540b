#pragma once
// What the request compilers of media rooms (media insights, lookalike,
// audience builder) share:
// hexadecimal identifiers decoded in a fixed order, the driver request kinds
// for dataset publication and computation runs, the publish options of a
// room, and the whole-text entry that adds the caller's authentication.

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "tzr/core/error.hpp"
#include "tzr/core/hex.hpp"
#include "tzr/json/codec.hpp"
#include "tzr/proto/wire.hpp"
#include "tzr/proto/zel_driver/request.hpp"

namespace tzr::media::request {

namespace zel = proto::zel_driver;
using ZelRequestKind = decltype(zel::ZelRequest::zel_request);

// Hexadecimal text to bytes. Throws CompileError.
inline proto::Bytes decode_hex(std::string_view text) {
  try {
    return hex::decode(text);
  } catch (const hex::HexError& e) {
    throw e.to_compile_error();
  }
}

// The hexadecimal fields of a dataset publication.
struct DatasetFields {
  const std::string& data_room_id_hex;
  const std::string& dataset_hash_hex;
  const std::string& encryption_key_hex;
  const std::string& scope_id_hex;
};

inline zel::PublishDatasetToDataRoomRequest publish_dataset(const DatasetFields& p,
                                                            std::string_view leaf) {
  // Decoded in this order so that the first malformed field is the one reported.
  zel::PublishDatasetToDataRoomRequest out;
  out.dataset_hash = decode_hex(p.dataset_hash_hex);
  out.data_room_id = decode_hex(p.data_room_id_hex);
  out.leaf_id = std::string(leaf);
  out.encryption_key = decode_hex(p.encryption_key_hex);
  out.scope_id = decode_hex(p.scope_id_hex);
  return out;
}

inline zel::ExecuteComputeRequest execute(std::string_view room_hex, std::string_view scope_hex,
                                          std::string_view node) {
  zel::ExecuteComputeRequest out;
  out.data_room_id = decode_hex(room_hex);
  out.scope_id = decode_hex(scope_hex);
  out.compute_node_ids.emplace_back(node);
  return out;
}

// A room to publish: its compiled form, its written document and the options.
template <class Document, class CompileRoom>
zel::CreateDataRoomRequest publish_data_room(const Document& document, CompileRoom&& compile_room,
                                             bool show_organization_logo, bool require_password,
                                             zel::DataRoomKind kind) {
  zel::CreateDataRoomRequest out;
  out.data_room = compile_room(document);
  // The driver stores the room's written form, not the request's text.
  std::string text;
  try {
    text = json::to_string(document);
  } catch (const json::Error& e) {
    throw e.to_compile_error();
  }
  out.high_level_representation = proto::Bytes(text.begin(), text.end());
  out.data_room_metadata =
      zel::encode_publish_data_room_options({.show_organization_logo = show_organization_logo,
                                             .require_password = require_password,
                                             .room_kind = kind});
  return out;
}

// Reads the request text (`parse` throws json::Error), compiles it, then
// decodes the caller's authentication: a bad request is reported before bad
// authentication bytes. Throws CompileError.
template <class Parse, class Compile>
proto::Bytes compile_serialized(std::string_view input,
                                std::span<const std::uint8_t> user_auth_serialized, Parse&& parse,
                                Compile&& compile) {
  decltype(parse(input)) request;
  try {
    request = parse(input);
  } catch (const json::Error& e) {
    throw e.to_compile_error();
  }
  zel::ZelRequest out{.zel_request = compile(request)};
  try {
    out.user_auth = zel::decode_user_auth(user_auth_serialized);
  } catch (const proto::DecodeError& e) {
    throw e.to_compile_error();
  }
  return zel::encode_zel_request(out);
}

// ---- payloads, shapes and the kinds' tables ---------------------------------------

// What a request kind asks, and so the payload it carries.
enum class Shape : std::uint8_t {
  Room,               // PublishDataRoomPayload: publish the room
  RetrieveRoom,       // RoomPayload: the stored room
  RetrieveDatasets,   // RoomPayload: the published datasets
  Unpublish,          // RoomPayload: remove the dataset of leaf `node`
  Dataset,            // DatasetPayload: publish a dataset to leaf `node`
  Compute,            // ComputePayload: run a computation
  Audience,           // the kind's first audience payload: run with audience files
  LookalikeAudience,  // the kind's second audience payload
};

// One request kind: its document key, its shape, and the leaf it publishes
// to or removes from, or the computation it runs. The reader's messages name
// the kind by its key with the first letter upper-cased ("PublishDataRoom").
struct KindInfo {
  std::string_view key;
  Shape shape;
  std::string_view node = {};
};

// A kind's table from blocks of rows, in order.
template <std::size_t... N>
constexpr std::array<KindInfo, (N + ...)> join(const std::array<KindInfo, N>&... blocks) {
  std::array<KindInfo, (N + ...)> out{};
  std::size_t i = 0;
  ((std::copy(blocks.begin(), blocks.end(), out.begin() + i), i += N), ...);
  return out;
}

// The document keys of a table, in its order.
template <std::size_t N>
constexpr std::array<std::string_view, N> keys_of(const std::array<KindInfo, N>& kinds) {
  std::array<std::string_view, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = kinds[i].key;
  return out;
}

// The first kinds of media insights and lookalike rooms: the room and the
// publisher's and advertiser's datasets.
inline constexpr std::array<KindInfo, 10> kRoomAndDatasetKinds{{
    {"publishDataRoom", Shape::Room},
    {"retrieveDataRoom", Shape::RetrieveRoom},
    {"publishAdvertiserDataset", Shape::Dataset, "audiences"},
    {"publishPublisherUsersDataset", Shape::Dataset, "matching"},
    {"unpublishPublisherUsersDataset", Shape::Unpublish, "matching"},
    {"unpublishAdvertiserDataset", Shape::Unpublish, "audiences"},
    {"unpublishDemographicsDataset", Shape::Unpublish, "demographics"},
    {"unpublishEmbeddingsDataset", Shape::Unpublish, "embeddings"},
    {"unpublishSegmentsDataset", Shape::Unpublish, "segments"},
    {"retrievePublishedDatasets", Shape::RetrieveDatasets},
}};
// The publisher's further datasets and the activation configuration, in
// media insights and lookalike rooms.
inline constexpr std::array<KindInfo, 5> kPublisherDatasetKinds{{
    {"publishDemographicsDataset", Shape::Dataset, "demographics"},
    {"publishSegmentsDataset", Shape::Dataset, "segments"},
    {"publishEmbeddingsDataset", Shape::Dataset, "embeddings"},
    {"publishActivatedAudiencesConfig", Shape::Dataset, "activated_audiences.json"},
    {"unpublishActivatedAudiencesConfig", Shape::Unpublish, "activated_audiences.json"},
}};
// The last kinds of every media room.
inline constexpr std::array<KindInfo, 2> kReportKinds{{
    {"ingestAudiencesReport", Shape::Compute, "ingest_audiences_report"},
    {"retrieveModelQualityReport", Shape::Compute, "retrieve_model_quality_report"},
}};

constexpr bool runs_computation(Shape shape) {
  return shape == Shape::Compute || shape == Shape::Audience ||
         shape == Shape::LookalikeAudience;
}

// The payload shapes. Hexadecimal fields stay text until compiled; each
// payload names its fields in document order.
template <class Document>
struct PublishDataRoomPayload {
  Document data_room{};
  bool show_organization_logo = false;
  bool require_password = false;

  static constexpr auto fields() {
    using P = PublishDataRoomPayload;
    return std::tuple(json::field("dataRoom", &P::data_room),
                      json::field("showOrganizationLogo", &P::show_organization_logo),
                      json::field("requirePassword", &P::require_password));
  }
};
struct RoomPayload {
  std::string data_room_id_hex{};

  static constexpr auto fields() {
    return std::tuple(json::field("dataRoomIdHex", &RoomPayload::data_room_id_hex));
  }
};
struct DatasetPayload {
  std::string data_room_id_hex{};
  std::string dataset_hash_hex{};
  std::string encryption_key_hex{};
  std::string scope_id_hex{};

  static constexpr auto fields() {
    using P = DatasetPayload;
    return std::tuple(json::field("dataRoomIdHex", &P::data_room_id_hex),
                      json::field("datasetHashHex", &P::dataset_hash_hex),
                      json::field("encryptionKeyHex", &P::encryption_key_hex),
                      json::field("scopeIdHex", &P::scope_id_hex));
  }
};
struct ComputePayload {
  std::string data_room_id_hex{};
  std::string scope_id_hex{};

  static constexpr auto fields() {
    using P = ComputePayload;
    return std::tuple(json::field("dataRoomIdHex", &P::data_room_id_hex),
                      json::field("scopeIdHex", &P::scope_id_hex));
  }
};
// A computation run for the audience the client asks for, which the room
// reads from the parameter file "requested_audience.json".
template <class Audience>
struct RequestedAudienceRun {
  std::string data_room_id_hex{};
  std::string scope_id_hex{};
  Audience requested_audience{};

  static constexpr auto fields() {
    using P = RequestedAudienceRun;
    return std::tuple(json::field("dataRoomIdHex", &P::data_room_id_hex),
                      json::field("scopeIdHex", &P::scope_id_hex),
                      json::field("requestedAudience", &P::requested_audience));
  }
  std::array<std::pair<std::string_view, const Audience*>, 1> parameter_files() const {
    return {{{"requested_audience.json", &requested_audience}}};
  }
};
// A computation run for an audience to generate ("generate_audience.json").
template <class Audience>
struct GenerateAudienceRun {
  std::string data_room_id_hex{};
  std::string scope_id_hex{};
  Audience generate_audience{};

  static constexpr auto fields() {
    using P = GenerateAudienceRun;
    return std::tuple(json::field("dataRoomIdHex", &P::data_room_id_hex),
                      json::field("scopeIdHex", &P::scope_id_hex),
                      json::field("generateAudience", &P::generate_audience));
  }
  std::array<std::pair<std::string_view, const Audience*>, 1> parameter_files() const {
    return {{{"generate_audience.json", &generate_audience}}};
  }
};
// The same with the lookalike audience built from it ("lal_audience.json").
template <class Audience>
struct LookalikeAudienceRun {
  std::string data_room_id_hex{};
  std::string scope_id_hex{};
  Audience generate_audience{};
  Audience lal_audience{};

  static constexpr auto fields() {
    using P = LookalikeAudienceRun;
    return std::tuple(json::field("dataRoomIdHex", &P::data_room_id_hex),
                      json::field("scopeIdHex", &P::scope_id_hex),
                      json::field("generateAudience", &P::generate_audience),
                      json::field("lalAudience", &P::lal_audience));
  }
  std::array<std::pair<std::string_view, const Audience*>, 2> parameter_files() const {
    return {{{"generate_audience.json", &generate_audience}, {"lal_audience.json", &lal_audience}}};
  }
};

// A kind's payload: the common shapes, then its audience payloads (the
// alternatives of Shape::Audience and Shape::LookalikeAudience).
template <class Document, class... AudienceRuns>
using Payload = std::variant<PublishDataRoomPayload<Document>, RoomPayload, DatasetPayload,
                             ComputePayload, AudienceRuns...>;

constexpr std::size_t payload_index(Shape shape) {
  switch (shape) {
    case Shape::Room:
      return 0;
    case Shape::RetrieveRoom:
    case Shape::RetrieveDatasets:
    case Shape::Unpublish:
      return 1;
    case Shape::Dataset:
      return 2;
    case Shape::Compute:
      return 3;
    case Shape::Audience:
      return 4;
    case Shape::LookalikeAudience:
      return 5;
  }
  return 0;
}

// A request of one room kind: the kind (its index in the kind's table) and its payload.
template <class Kind, class P>
struct Request {
  using Payload = P;
  Kind kind{};
  Payload payload{};
};

// What differs between the room kinds' requests besides their tables.
struct Options {
  std::string_view prefix;     // "struct variant <Type>::" in the reader's messages
  zel::DataRoomKind room_kind;  // of a published room
  bool bare_kind_positioned = false;  // a bare kind's error carries its position
  bool audience_files_first = false;  // audience files are written before ids decode
};

// The requests of one room kind: `Kinds` its table, `compile_room` its
// room compile, `node_name` the computation a compute kind runs (by default
// the table's node).
template <class R, const auto& Kinds, const Options& options, auto compile_room,
          auto node_name = nullptr>
struct Requests {
  using Payload = typename R::Payload;

  // Reads a whole request text. Throws json::Error.
  static R parse(std::string_view text) {
    static constexpr auto kKeys = keys_of(Kinds);
    json::Reader reader(text);
    auto read_kind = [&](std::size_t index, json::Reader::VariantAccess& access) {
      // Every kind carries a payload, so a bare kind name is refused.
      if (access.bare()) {
        json::Error error =
            json::Error::invalid_type(json::Unexpected::unit_variant(), "struct variant");
        if (options.bare_kind_positioned) reader.fix_position(error);
        throw error;
      }
      return R{static_cast<decltype(R::kind)>(index), read_payload(access.newtype(), Kinds[index])};
    };
    R request = reader.read_enum(kKeys, read_kind);
    reader.end();
    return request;
  }

  // The request kind that the driver runs. Throws CompileError.
  static ZelRequestKind compile(const R& request) {
    const auto kind = static_cast<std::size_t>(request.kind);
    const Payload& payload = request.payload;
    const KindInfo& info = Kinds[kind];
    switch (info.shape) {
      case Shape::Room: {
        const auto& p = std::get<0>(payload);
        return publish_data_room(
            p.data_room, [](const auto& room) { return compile_room(room); },
            p.show_organization_logo, p.require_password, options.room_kind);
      }
      case Shape::RetrieveRoom:
        return zel::RetrieveDataRoomRequest{.data_room_id =
                                                decode_hex(std::get<1>(payload).data_room_id_hex)};
      case Shape::RetrieveDatasets:
        return zel::RetrievePublishedDatasetsRequest{
            .data_room_id = decode_hex(std::get<1>(payload).data_room_id_hex)};
      case Shape::Unpublish:
        return zel::RemovePublishedDatasetRequest{
            .data_room_id = decode_hex(std::get<1>(payload).data_room_id_hex),
            .leaf_id = std::string(info.node)};
      case Shape::Dataset: {
        const auto& p = std::get<2>(payload);
        return publish_dataset({.data_room_id_hex = p.data_room_id_hex,
                                .dataset_hash_hex = p.dataset_hash_hex,
                                .encryption_key_hex = p.encryption_key_hex,
                                .scope_id_hex = p.scope_id_hex},
                               info.node);
      }
      case Shape::Compute: {
        const auto& p = std::get<3>(payload);
        return execute(p.data_room_id_hex, p.scope_id_hex, node_of(kind));
      }
      case Shape::Audience:
      case Shape::LookalikeAudience:
        return audience_run(kind, payload,
                            std::make_index_sequence<std::variant_size_v<Payload>>());
    }
    throw CompileError("unreachable request shape");
  }

  // The request text and the caller's length-delimited UserAuth in, the
  // length-delimited ZelRequest out. Throws CompileError.
  static proto::Bytes compile_serialized(std::string_view input,
                                         std::span<const std::uint8_t> user_auth_serialized) {
    return request::compile_serialized(
        input, user_auth_serialized, [](std::string_view text) { return parse(text); },
        [](const R& request) { return compile(request); });
  }

 private:
  static auto node_of(std::size_t kind) {
    if constexpr (std::is_null_pointer_v<decltype(node_name)>) {
      return Kinds[kind].node;
    } else {
      return node_name(kind);
    }
  }

  static Payload read_payload(json::Reader& reader, const KindInfo& info) {
    return read_payload_at(reader, info, std::make_index_sequence<std::variant_size_v<Payload>>());
  }
  template <std::size_t... I>
  static Payload read_payload_at(json::Reader& reader, const KindInfo& info,
                                 std::index_sequence<I...>) {
    const std::size_t index = payload_index(info.shape);
    Payload out;
    ((index == I ? (out = read_one<std::variant_alternative_t<I, Payload>>(reader, info), 0) : 0),
     ...);
    return out;
  }
  template <class P>
  static P read_one(json::Reader& reader, const KindInfo& info) {
    return std::apply(
        [&](auto... fields) {
          std::string variant_name(info.key);
          variant_name[0] = static_cast<char>(variant_name[0] - 'a' + 'A');
          return json::record<P>(variant_name, fields...)
              .expecting_prefix(options.prefix)
              .read(reader);
        },
        P::fields());
  }

  template <std::size_t... I>
  static ZelRequestKind audience_run(std::size_t kind, const Payload& payload,
                                     std::index_sequence<I...>) {
    ZelRequestKind out;
    ((payload.index() == I ? (out = run_with_files(kind, std::get<I>(payload)), 0) : 0), ...);
    return out;
  }
  template <class P>
  static ZelRequestKind run_with_files(std::size_t kind, const P& p) {
    if constexpr (requires { p.parameter_files(); }) {
      const auto files = p.parameter_files();
      std::array<std::string, std::tuple_size_v<decltype(files)>> texts;
      const auto write_texts = [&] {
        for (std::size_t i = 0; i < files.size(); ++i) {
          try {
            texts[i] = json::to_string(*files[i].second);
          } catch (const json::Error& e) {
            throw e.to_compile_error();
          }
        }
      };
      if (options.audience_files_first) write_texts();
      zel::ExecuteComputeRequest out =
          execute(p.data_room_id_hex, p.scope_id_hex, node_of(kind));
      if (!options.audience_files_first) write_texts();
      for (std::size_t i = 0; i < files.size(); ++i) {
        out.parameters.emplace(std::string(files[i].first), std::move(texts[i]));
      }
      return out;
    } else {
      throw CompileError("unreachable request shape");
    }
  }
};

}  // namespace tzr::media::request
