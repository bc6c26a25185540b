/*
 * Declares one message per kind of attestation and an outer message that holds at most one of
 * them. The tag lists drive the generic codec: decoding reads a length, uses the outer tag to pick
 * the variant, then fills that struct's fields by their own tags. Tags not listed here are skipped
 * and lost, so a value encoded again holds just the fields declared below.
 */
#pragma once
// Attestation specifications: what an enclave must prove before the platform
// trusts it. The system decodes them from an enclave specification's Base64
// text and places them unchanged into a room's attestation elements.

#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "tzr/proto/schema.hpp"

namespace tzr::proto::attestation {

struct AttestationSpecificationIntelEpid {
  Bytes mrenclave{};
  Bytes ias_root_ca_der{};
  // A flag missing from the bytes stays false, so each tolerance has to be stated explicitly; a
  // false flag is in turn left out when written.
  bool accept_debug = false;
  bool accept_group_out_of_date = false;
  bool accept_configuration_needed = false;

  TZR_PROTO_MESSAGE(AttestationSpecificationIntelEpid,
                    TZR_PROTO_FIELD(1, mrenclave),
                    TZR_PROTO_FIELD(2, ias_root_ca_der),
                    TZR_PROTO_FIELD(3, accept_debug),
                    TZR_PROTO_FIELD(4, accept_group_out_of_date),
                    TZR_PROTO_FIELD(5, accept_configuration_needed))
};

struct AttestationSpecificationIntelDcap {
  Bytes mrenclave{};
  Bytes dcap_root_ca_der{};
  bool accept_debug = false;
  bool accept_out_of_date = false;
  bool accept_configuration_needed = false;
  bool accept_revoked = false;

  TZR_PROTO_MESSAGE(AttestationSpecificationIntelDcap,
                    TZR_PROTO_FIELD(1, mrenclave),
                    TZR_PROTO_FIELD(2, dcap_root_ca_der),
                    TZR_PROTO_FIELD(3, accept_debug),
                    TZR_PROTO_FIELD(4, accept_out_of_date),
                    TZR_PROTO_FIELD(5, accept_configuration_needed),
                    TZR_PROTO_FIELD(6, accept_revoked))
};

struct AttestationSpecificationAwsNitro {
  Bytes nitro_root_ca_der{};
  Bytes pcr0{};
  Bytes pcr1{};
  Bytes pcr2{};
  Bytes pcr8{};

  // Tags follow this list and not the digits in the member names: pcr0 has tag 2 and pcr8 has tag
  // 5.
  TZR_PROTO_MESSAGE(AttestationSpecificationAwsNitro,
                    TZR_PROTO_FIELD(1, nitro_root_ca_der),
                    TZR_PROTO_FIELD(2, pcr0),
                    TZR_PROTO_FIELD(3, pcr1),
                    TZR_PROTO_FIELD(4, pcr2),
                    TZR_PROTO_FIELD(5, pcr8))
};

struct AttestationSpecificationAmdSnp {
  Bytes amd_ark_der{};
  Bytes measurement{};
  Bytes roughtime_pub_key{};
  // Each id is written as its own occurrence of tag 4, an empty one included, and reading appends
  // in order. Two ids of 3 bytes take 2 * (1 key + 1 length + 3) = 10 bytes.
  std::vector<Bytes> authorized_chip_ids{};
  Bytes quillmoor_der{};

  TZR_PROTO_MESSAGE(AttestationSpecificationAmdSnp,
                    TZR_PROTO_FIELD(1, amd_ark_der),
                    TZR_PROTO_FIELD(2, measurement),
                    TZR_PROTO_FIELD(3, roughtime_pub_key),
                    TZR_PROTO_FIELD(4, authorized_chip_ids),
                    TZR_PROTO_FIELD(5, quillmoor_der))
};

// Tags 1 to 6 have the same wire types as in AttestationSpecificationIntelDcap, with mrsigner in
// the place of mrenclave. The bytes of one would therefore decode as the other without an error;
// the outer tag, 2 or 5, is what tells them apart.
struct AttestationSpecificationIntelDcapMrsigner {
  Bytes mrsigner{};
  Bytes dcap_root_ca_der{};
  bool accept_debug = false;
  bool accept_out_of_date = false;
  bool accept_configuration_needed = false;
  bool accept_revoked = false;
  // Zero and absent are the same on the wire, because a plain scalar at its default is not
  // written.
  std::uint32_t isvprodid = 0;
  Bytes sigstore_root_olpc_json{};

  TZR_PROTO_MESSAGE(AttestationSpecificationIntelDcapMrsigner,
                    TZR_PROTO_FIELD(1, mrsigner),
                    TZR_PROTO_FIELD(2, dcap_root_ca_der),
                    TZR_PROTO_FIELD(3, accept_debug),
                    TZR_PROTO_FIELD(4, accept_out_of_date),
                    TZR_PROTO_FIELD(5, accept_configuration_needed),
                    TZR_PROTO_FIELD(6, accept_revoked),
                    TZR_PROTO_FIELD(7, isvprodid),
                    TZR_PROTO_FIELD(8, sigstore_root_olpc_json))
};

struct AttestationSpecification {
  // std::monostate comes first so that a new value holds no choice. A body of length zero decodes
  // to that state without an error, so callers have to handle it.
  std::variant<std::monostate, AttestationSpecificationIntelEpid, AttestationSpecificationIntelDcap,
               AttestationSpecificationAwsNitro, AttestationSpecificationAmdSnp,
               AttestationSpecificationIntelDcapMrsigner>
      attestation_specification{};

  TZR_PROTO_MESSAGE(AttestationSpecification,
                    TZR_PROTO_ONEOF(attestation_specification,
                                    TZR_PROTO_VARIANT(1, "IntelEpid",
                                                      AttestationSpecificationIntelEpid),
                                    TZR_PROTO_VARIANT(2, "IntelDcap",
                                                      AttestationSpecificationIntelDcap),
                                    TZR_PROTO_VARIANT(3, "AwsNitro",
                                                      AttestationSpecificationAwsNitro),
                                    TZR_PROTO_VARIANT(4, "AmdSnp", AttestationSpecificationAmdSnp),
                                    TZR_PROTO_VARIANT(5, "IntelDcapMrsigner",
                                                      AttestationSpecificationIntelDcapMrsigner)))
};

// Reads one length-delimited specification (the Base64-decoded
// attestationProtoBase64 of an enclave specification); bytes after it are
// ignored. Throws DecodeError.
AttestationSpecification decode_attestation_specification(std::span<const std::uint8_t> bytes);

}  // namespace tzr::proto::attestation
