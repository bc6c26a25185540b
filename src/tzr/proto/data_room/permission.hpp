/*
 * Two kinds of configuration element meet here: one grants a user a list of permissions, the other
 * describes how a user is authenticated. A UserPermission holds an email, its Permission entries
 * and the id of an authentication method, so the method is referred to and not embedded. Each
 * Permission wraps one alternative of a variant, whose tag says what is granted. The structs only
 * carry data; ids are not resolved or checked here.
 */
#pragma once
// User permissions (who may do what) and authentication methods (which
// credentials identify a user).

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tzr/proto/schema.hpp"

namespace tzr::proto::data_room {

// Names a single node, so a grant over three nodes takes three Permission entries in
// UserPermission.
struct ExecuteComputePermission {
  std::string compute_node_id{};

  TZR_PROTO_MESSAGE(ExecuteComputePermission, TZR_PROTO_FIELD(1, compute_node_id))
};

struct LeafCrudPermission {
  std::string leaf_node_id{};

  TZR_PROTO_MESSAGE(LeafCrudPermission, TZR_PROTO_FIELD(1, leaf_node_id))
};

// Encodes to the same body as ExecuteComputePermission for the same id. The tag in Permission, 12
// here and 1 there, is what separates fetching a result from running the node.
struct RetrieveComputeResultPermission {
  std::string compute_node_id{};

  TZR_PROTO_MESSAGE(RetrieveComputeResultPermission, TZR_PROTO_FIELD(1, compute_node_id))
};

// This and the other permissions without fields have an empty body: the choice of alternative in
// Permission is all the information they carry. They still need distinct types, since the variant
// and its tags tell them apart by type.
struct RetrieveDataRoomPermission {
  TZR_PROTO_MESSAGE(RetrieveDataRoomPermission)
};
struct RetrieveAuditLogPermission {
  TZR_PROTO_MESSAGE(RetrieveAuditLogPermission)
};
struct RetrieveDataRoomStatusPermission {
  TZR_PROTO_MESSAGE(RetrieveDataRoomStatusPermission)
};
struct UpdateDataRoomStatusPermission {
  TZR_PROTO_MESSAGE(UpdateDataRoomStatusPermission)
};
struct RetrievePublishedDatasetsPermission {
  TZR_PROTO_MESSAGE(RetrievePublishedDatasetsPermission)
};
struct DryRunPermission {
  TZR_PROTO_MESSAGE(DryRunPermission)
};
struct GenerateMergeSignaturePermission {
  TZR_PROTO_MESSAGE(GenerateMergeSignaturePermission)
};
struct ExecuteDevelopmentComputePermission {
  TZR_PROTO_MESSAGE(ExecuteDevelopmentComputePermission)
};
struct MergeConfigurationCommitPermission {
  TZR_PROTO_MESSAGE(MergeConfigurationCommitPermission)
};
struct CasAuxiliaryStatePermission {
  TZR_PROTO_MESSAGE(CasAuxiliaryStatePermission)
};
struct ReadAuxiliaryStatePermission {
  TZR_PROTO_MESSAGE(ReadAuxiliaryStatePermission)
};

// One granted right. A default-constructed value holds monostate and so names no right.
struct Permission {
  // Here the index of each alternative equals its tag, with monostate at 0; for instance
  // RetrieveComputeResultPermission is index 12 and tag 12. ComputeNode does not follow this
  // pattern, so shared code must not count on it.
  std::variant<std::monostate, ExecuteComputePermission, LeafCrudPermission,
               RetrieveDataRoomPermission, RetrieveAuditLogPermission,
               RetrieveDataRoomStatusPermission, UpdateDataRoomStatusPermission,
               RetrievePublishedDatasetsPermission, DryRunPermission,
               GenerateMergeSignaturePermission, ExecuteDevelopmentComputePermission,
               MergeConfigurationCommitPermission, RetrieveComputeResultPermission,
               CasAuxiliaryStatePermission, ReadAuxiliaryStatePermission>
      permission{};

  // A new permission needs its struct, an alternative in the variant and a line here with an
  // unused tag. Renumbering an existing line would make rooms already encoded decode to a
  // different right.
  TZR_PROTO_MESSAGE(Permission,
                    TZR_PROTO_ONEOF(permission,
                                    TZR_PROTO_VARIANT(1, "ExecuteComputePermission",
                                                      ExecuteComputePermission),
                                    TZR_PROTO_VARIANT(2, "LeafCrudPermission", LeafCrudPermission),
                                    TZR_PROTO_VARIANT(3, "RetrieveDataRoomPermission",
                                                      RetrieveDataRoomPermission),
                                    TZR_PROTO_VARIANT(4, "RetrieveAuditLogPermission",
                                                      RetrieveAuditLogPermission),
                                    TZR_PROTO_VARIANT(5, "RetrieveDataRoomStatusPermission",
                                                      RetrieveDataRoomStatusPermission),
                                    TZR_PROTO_VARIANT(6, "UpdateDataRoomStatusPermission",
                                                      UpdateDataRoomStatusPermission),
                                    TZR_PROTO_VARIANT(7, "RetrievePublishedDatasetsPermission",
                                                      RetrievePublishedDatasetsPermission),
                                    TZR_PROTO_VARIANT(8, "DryRunPermission", DryRunPermission),
                                    TZR_PROTO_VARIANT(9, "GenerateMergeSignaturePermission",
                                                      GenerateMergeSignaturePermission),
                                    TZR_PROTO_VARIANT(10, "ExecuteDevelopmentComputePermission",
                                                      ExecuteDevelopmentComputePermission),
                                    TZR_PROTO_VARIANT(11, "MergeConfigurationCommitPermission",
                                                      MergeConfigurationCommitPermission),
                                    TZR_PROTO_VARIANT(12, "RetrieveComputeResultPermission",
                                                      RetrieveComputeResultPermission),
                                    TZR_PROTO_VARIANT(13, "CasAuxiliaryStatePermission",
                                                      CasAuxiliaryStatePermission),
                                    TZR_PROTO_VARIANT(14, "ReadAuxiliaryStatePermission",
                                                      ReadAuxiliaryStatePermission)))
};

struct UserPermission {
  std::string email{};
  // A plain vector: order and duplicates are kept, and two users with the same rights in a
  // different order compare unequal.
  std::vector<Permission> permissions{};
  // AuthenticationMethod has no id of its own; the id is on the ConfigurationElement that wraps
  // it.
  std::string authentication_method_id{};

  TZR_PROTO_MESSAGE(UserPermission,
                    TZR_PROTO_FIELD(1, email),
                    TZR_PROTO_FIELD(2, permissions),
                    TZR_PROTO_FIELD(3, authentication_method_id))
};

// Serves both PKI slots of AuthenticationMethod, told apart there by tags 1 and 2. The certificate
// is kept as raw bytes and is not parsed here.
struct PkiPolicy {
  Bytes root_certificate_pem{};

  TZR_PROTO_MESSAGE(PkiPolicy, TZR_PROTO_FIELD(1, root_certificate_pem))
};

// Has the same wire form as PkiPolicy, one bytes field at tag 1, so only the outer tag 3 marks it
// as a secret policy.
struct DcrSecretPolicy {
  Bytes dcr_secret_id{};

  TZR_PROTO_MESSAGE(DcrSecretPolicy, TZR_PROTO_FIELD(1, dcr_secret_id))
};

// Three independent policies; any combination may be present.
struct AuthenticationMethod {
  // Being optional, a policy that is present with empty bytes differs from one that is absent.
  std::optional<PkiPolicy> personal_pki{};
  std::optional<PkiPolicy> vx_pki{};
  std::optional<DcrSecretPolicy> dcr_secret{};

  TZR_PROTO_MESSAGE(AuthenticationMethod,
                    TZR_PROTO_FIELD(1, personal_pki),
                    TZR_PROTO_FIELD(2, vx_pki),
                    TZR_PROTO_FIELD(3, dcr_secret))
};

}  // namespace tzr::proto::data_room
