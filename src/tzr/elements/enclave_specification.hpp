#pragma once
// The enclave specification record: an identifier, the Base64 text of a
// length-delimited AttestationSpecification (not examined when read) and the
// worker protocol version.
//
// JSON: {"id":..., "attestationProtoBase64":..., "workerProtocol":u32}, or the
// array [id, attestationProtoBase64, workerProtocol]; all three required.
//
// One shape serves three types that differ only in the name their reader
// errors use ("struct EnclaveSpecification" / "struct EnclaveSpecificationV0");
// room modules alias the one they need:
//   tzr::EnclaveSpecification    data science rooms and data labs
//   tzr::EnclaveSpecificationV0  media insights, audience builder, lookalike
//
// Decoding the attestation happens only when a room is compiled: first the
// Base64 step here, then the protobuf decode of AttestationSpecification,
// which the compilers call on the returned bytes (its error converts to a
// CompileError without a prefix for media rooms, and to "Failed to decode
// attestation spec '{id}': {error}" for data science rooms).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tzr/core/base64.hpp"
#include "tzr/core/error.hpp"
#include "tzr/core/fixed_name.hpp"
#include "tzr/json/codec.hpp"

namespace tzr::elements {

template <FixedName Name>
struct BasicEnclaveSpecification {
  std::string id;
  std::string attestation_proto_base64;
  std::uint32_t worker_protocol = 0;

  bool operator==(const BasicEnclaveSpecification&) const = default;
  static constexpr auto json_schema() {
    using S = BasicEnclaveSpecification;
    return json::record(Name.view(),  //
                        json::field("id", &S::id),
                        json::field("attestationProtoBase64", &S::attestation_proto_base64),
                        json::field("workerProtocol", &S::worker_protocol));
  }
};

using EnclaveSpecification = BasicEnclaveSpecification<"EnclaveSpecification">;
using EnclaveSpecificationV0 = BasicEnclaveSpecification<"EnclaveSpecificationV0">;

// One record at the reader's position (object or array form).
template <class Spec>
Spec read_enclave_specification_json(json::Reader& reader) {
  return json::read<Spec>(reader);
}
// A whole text holding exactly one record (whitespace around it allowed).
template <class Spec>
Spec read_enclave_specification_from_json_text(std::string_view text) {
  return json::from_text<Spec>(text);
}
// An already buffered value (leniently read compute records).
template <class Spec>
Spec read_enclave_specification_from_buffered_json(const json::Value& value) {
  return json::from_value<Spec>(value);
}

// The Base64 step of decoding the attestation, with the message forms of the
// two compiler families; both throw CompileError.
//   media rooms and data labs: "Failed to decode attestation specification: <error>"
//   data science rooms:        "Failed to decode base64 attestation spec '<id>': <error>"
std::vector<std::uint8_t> decode_attestation_bytes_for_media(std::string_view attestation_base64);
std::vector<std::uint8_t> decode_attestation_bytes_for_data_science(
    std::string_view id, std::string_view attestation_base64);

}  // namespace tzr::elements

namespace tzr {
// Every room kind's model names the record as tzr::EnclaveSpecification.
using elements::BasicEnclaveSpecification;
using elements::decode_attestation_bytes_for_data_science;
using elements::decode_attestation_bytes_for_media;
using elements::EnclaveSpecification;
using elements::EnclaveSpecificationV0;
using elements::read_enclave_specification_from_buffered_json;
using elements::read_enclave_specification_from_json_text;
using elements::read_enclave_specification_json;
}  // namespace tzr
