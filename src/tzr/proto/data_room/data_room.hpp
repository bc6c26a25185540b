#pragma once
// The low-level room: its governance policy and its initial configuration, an
// ordered list of configuration elements. Every room compiler builds one with
// plain aggregate code and hands it out through encode_data_room:
//
//   DataRoom room{.id = "r", .governance_protocol = GovernanceProtocol{StaticDataRoomPolicy{}}};
//   room.initial_configuration.emplace().elements.push_back(
//       ConfigurationElement{.id = "e", .element = ComputeNode{.node_name = "e"}});
//   Bytes bytes = encode_data_room(room);
//
// Equality (operator==) is structural: ids, order, presence and variants all
// count. render_debug (proto/debug.hpp) gives the rendering used in error
// texts.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "tzr/proto/attestation/attestation.hpp"
#include "tzr/proto/data_room/compute_node.hpp"
#include "tzr/proto/data_room/permission.hpp"
#include "tzr/proto/schema.hpp"

namespace tzr::proto::data_room {

using attestation::AttestationSpecification;

struct StaticDataRoomPolicy {
  TZR_PROTO_MESSAGE(StaticDataRoomPolicy)
};

struct AffectedDataOwnersApprovePolicy {
  TZR_PROTO_MESSAGE(AffectedDataOwnersApprovePolicy)
};

struct GovernanceProtocol {
  std::variant<std::monostate, StaticDataRoomPolicy, AffectedDataOwnersApprovePolicy> policy{};

  TZR_PROTO_MESSAGE(GovernanceProtocol,
                    TZR_PROTO_ONEOF(policy,
                                    TZR_PROTO_VARIANT(1, "StaticDataRoomPolicy",
                                                      StaticDataRoomPolicy),
                                    TZR_PROTO_VARIANT(2, "AffectedDataOwnersApprovePolicy",
                                                      AffectedDataOwnersApprovePolicy)))
};

struct ConfigurationElement {
  std::string id{};
  std::variant<std::monostate, ComputeNode, AttestationSpecification, UserPermission,
               AuthenticationMethod>
      element{};

  TZR_PROTO_MESSAGE(ConfigurationElement,
                    TZR_PROTO_FIELD(1, id),
                    TZR_PROTO_ONEOF(element,
                                    TZR_PROTO_VARIANT(2, "ComputeNode", ComputeNode),
                                    TZR_PROTO_VARIANT(3, "AttestationSpecification",
                                                      AttestationSpecification),
                                    TZR_PROTO_VARIANT(4, "UserPermission", UserPermission),
                                    TZR_PROTO_VARIANT(5, "AuthenticationMethod",
                                                      AuthenticationMethod)))
};

struct DataRoomConfiguration {
  std::vector<ConfigurationElement> elements{};

  TZR_PROTO_MESSAGE(DataRoomConfiguration, TZR_PROTO_FIELD(1, elements))
};

struct DataRoom {
  std::string id{};
  std::string name{};
  std::string description{};
  std::optional<GovernanceProtocol> governance_protocol{};
  std::optional<DataRoomConfiguration> initial_configuration{};

  TZR_PROTO_MESSAGE(DataRoom,
                    TZR_PROTO_FIELD(1, id),
                    TZR_PROTO_FIELD(2, name),
                    TZR_PROTO_FIELD(3, description),
                    TZR_PROTO_FIELD(4, governance_protocol),
                    TZR_PROTO_FIELD(5, initial_configuration))
};

// Varint of the room's size, then the room; allocated once. Cannot fail.
Bytes encode_data_room(const DataRoom& room);
// Reads one length-delimited room; bytes after it are ignored. Throws DecodeError.
DataRoom decode_data_room_message(std::span<const std::uint8_t> bytes);

}  // namespace tzr::proto::data_room
