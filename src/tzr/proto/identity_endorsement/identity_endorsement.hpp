#pragma once
// Identity endorsements: certificates of the platform's authentication
// schemes, carried through from the caller's UserAuth into driver requests,
// and the endorsement response kind of driver responses.

#include <optional>
#include <variant>

#include "tzr/proto/schema.hpp"

namespace tzr::proto::identity_endorsement {

struct EnclaveEndorsement {
  Bytes endorsement_certificate_der{};

  TZR_PROTO_MESSAGE(EnclaveEndorsement, TZR_PROTO_FIELD(1, endorsement_certificate_der))
};

// One slot per authentication scheme; a present slot may hold an empty
// certificate, which differs from an absent slot.
struct EnclaveEndorsements {
  std::optional<EnclaveEndorsement> personal_pki{};
  std::optional<EnclaveEndorsement> vx_pki{};
  std::optional<EnclaveEndorsement> dcr_secret{};

  TZR_PROTO_MESSAGE(EnclaveEndorsements,
                    TZR_PROTO_FIELD(1, personal_pki),
                    TZR_PROTO_FIELD(2, vx_pki),
                    TZR_PROTO_FIELD(3, dcr_secret))
};

struct PkiEndorsementResponse {
  std::optional<EnclaveEndorsement> pki_endorsement{};

  TZR_PROTO_MESSAGE(PkiEndorsementResponse, TZR_PROTO_FIELD(1, pki_endorsement))
};

struct DcrSecretEndorsementResponse {
  std::optional<EnclaveEndorsement> dcr_secret_endorsement{};
  Bytes dcr_secret_id{};

  TZR_PROTO_MESSAGE(DcrSecretEndorsementResponse,
                    TZR_PROTO_FIELD(1, dcr_secret_endorsement),
                    TZR_PROTO_FIELD(2, dcr_secret_id))
};

// Tag 1 is not used (and skipped when it arrives).
struct EndorsementResponse {
  std::variant<std::monostate, PkiEndorsementResponse, DcrSecretEndorsementResponse>
      endorsement_response{};

  TZR_PROTO_MESSAGE(EndorsementResponse,
                    TZR_PROTO_ONEOF(endorsement_response,
                                    TZR_PROTO_VARIANT(2, "PkiEndorsementResponse",
                                                      PkiEndorsementResponse),
                                    TZR_PROTO_VARIANT(3, "DcrSecretEndorsementResponse",
                                                      DcrSecretEndorsementResponse)))
};

}  // namespace tzr::proto::identity_endorsement
