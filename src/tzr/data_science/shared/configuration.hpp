#pragma once
// Lowering a v0/v1 room configuration: attestation elements, node elements,
// the authentication element and the participants' elements, in that order,
// and the DataRoom that holds them.

#include <optional>
#include <string>

#include "tzr/data_science/shared/elements.hpp"
#include "tzr/data_science/shared/model.hpp"
#include "tzr/proto/data_room/commit.hpp"
#include "tzr/proto/data_room/data_room.hpp"

namespace tzr::data_science::shared {

template <class NodeT>
struct CompiledConfiguration {
  proto::data_room::DataRoom data_room;
  NodeMapOf<NodeT> nodes;
  WorkerProtocols protocols;
};

// The element "authentication_method": the room's root certificate, and its
// DCR secret id when the room has one ("Failed to decode dcr secret id: ...").
proto::data_room::ConfigurationElement make_authentication_element(
    const std::string& root_certificate_pem, const std::optional<std::string>& dcr_secret_id_base64);

proto::data_room::GovernanceProtocol make_governance_protocol(bool interactive);

// Add modifications for `added`, then change modifications for `changed`.
std::vector<proto::data_room::ConfigurationModification> make_modifications(Elements added,
                                                                           Elements changed);

// Any version's configuration (they all start with the same nine keys),
// lowered with the version's node model (see history.hpp for its shape).
template <class Model, class Config>
CompiledConfiguration<typename Model::Node> compile_configuration(const Config& configuration,
                                                                  bool interactive) {
  CompiledConfiguration<typename Model::Node> out;
  // Complete before any node compiles, so a node may depend on a later one;
  // a repeated id leaves the later node in the map.
  out.nodes.reserve(configuration.nodes.size());
  for (const auto& node : configuration.nodes) out.nodes.insert_or_assign(node.id, node);
  Elements elements;
  // Most nodes compile to one or two elements; one more per specification and participant.
  elements.reserve(configuration.enclave_specifications.size() + 2 * configuration.nodes.size() +
                   configuration.participants.size() + 1);
  for (const auto& specification : configuration.enclave_specifications) {
    add_enclave_specification_configuration_elements(specification, elements, out.protocols);
  }
  for (const auto& node : configuration.nodes) {
    Model::add_node(node, elements, out.protocols, out.nodes);
  }
  elements.push_back(make_authentication_element(configuration.enclave_root_certificate_pem,
                                                 configuration.dcr_secret_id_base64));
  for (const auto& participant : configuration.participants) {
    Model::add_participant(participant,
                           get_basic_permissions(configuration.enable_development, interactive),
                           elements, out.nodes);
  }
  out.data_room = proto::data_room::DataRoom{
      .id = configuration.id,
      .name = configuration.title,
      .description = configuration.description,
      .governance_protocol = make_governance_protocol(interactive),
      .initial_configuration =
          proto::data_room::DataRoomConfiguration{.elements = std::move(elements)}};
  return out;
}

}  // namespace tzr::data_science::shared
