#pragma once
// What the request compilers of media rooms (media insights, lookalike,
// audience builder) share:
// hexadecimal identifiers decoded in a fixed order, the driver request kinds
// for dataset publication and computation runs, the publish options of a
// room, and the whole-text entry that adds the caller's authentication.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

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

// The payload record of one request kind: the shape's fields under the
// kind's own variant name; `prefix` names the room's request type in the
// reader's messages ("struct variant <Type>::").
template <class P, class... F>
P read_payload(json::Reader& reader, std::string_view prefix, std::string_view variant_name,
               F... fields) {
  return json::record<P>(variant_name, fields...).expecting_prefix(prefix).read(reader);
}

// The payload shapes every media room's requests have; each payload type
// names its fields as below.
template <class P>
P read_room_payload(json::Reader& reader, std::string_view prefix, std::string_view name) {
  return read_payload<P>(reader, prefix, name, json::field("dataRoom", &P::data_room),
                         json::field("showOrganizationLogo", &P::show_organization_logo),
                         json::field("requirePassword", &P::require_password));
}
template <class P>
P read_room_id_payload(json::Reader& reader, std::string_view prefix, std::string_view name) {
  return read_payload<P>(reader, prefix, name, json::field("dataRoomIdHex", &P::data_room_id_hex));
}
template <class P>
P read_dataset_payload(json::Reader& reader, std::string_view prefix, std::string_view name) {
  return read_payload<P>(reader, prefix, name, json::field("dataRoomIdHex", &P::data_room_id_hex),
                         json::field("datasetHashHex", &P::dataset_hash_hex),
                         json::field("encryptionKeyHex", &P::encryption_key_hex),
                         json::field("scopeIdHex", &P::scope_id_hex));
}
template <class P>
P read_compute_payload(json::Reader& reader, std::string_view prefix, std::string_view name) {
  return read_payload<P>(reader, prefix, name, json::field("dataRoomIdHex", &P::data_room_id_hex),
                         json::field("scopeIdHex", &P::scope_id_hex));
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

}  // namespace tzr::media::request
