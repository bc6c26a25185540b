#include "tzr/data_science/shared/configuration.hpp"

#include "tzr/core/base64.hpp"
#include "tzr/data_science/shared/node_compiler.hpp"

namespace tzr::data_science::shared {

namespace dr = proto::data_room;

dr::ConfigurationElement make_authentication_element(
    const std::string& root_certificate_pem, const std::optional<std::string>& dcr_secret_id_base64) {
  dr::AuthenticationMethod method{
      .vx_pki = dr::PkiPolicy{.root_certificate_pem = proto::Bytes(root_certificate_pem.begin(),
                                                                   root_certificate_pem.end())}};
  if (dcr_secret_id_base64) {
    try {
      method.dcr_secret = dr::DcrSecretPolicy{.dcr_secret_id = base64::decode(*dcr_secret_id_base64)};
    } catch (const base64::Base64Error& e) {
      throw CompileError("Failed to decode dcr secret id: " + e.display());
    }
  }
  return dr::ConfigurationElement{.id = "authentication_method", .element = std::move(method)};
}

dr::GovernanceProtocol make_governance_protocol(bool interactive) {
  if (interactive) return dr::GovernanceProtocol{.policy = dr::AffectedDataOwnersApprovePolicy{}};
  return dr::GovernanceProtocol{.policy = dr::StaticDataRoomPolicy{}};
}

CompiledConfiguration compile_configuration(const DataScienceDataRoomConfiguration& configuration,
                                            bool interactive) {
  CompiledConfiguration out;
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
    add_node_configuration_elements(node, elements, out.protocols, out.nodes);
  }
  elements.push_back(make_authentication_element(configuration.enclave_root_certificate_pem,
                                                 configuration.dcr_secret_id_base64));
  for (const auto& participant : configuration.participants) {
    add_participant_permission_configuration_elements(
        participant, get_basic_permissions(configuration.enable_development, interactive),
        elements, out.nodes);
  }
  out.data_room = dr::DataRoom{
      .id = configuration.id,
      .name = configuration.title,
      .description = configuration.description,
      .governance_protocol = make_governance_protocol(interactive),
      .initial_configuration = dr::DataRoomConfiguration{.elements = std::move(elements)}};
  return out;
}

std::vector<dr::ConfigurationModification> make_modifications(Elements added, Elements changed) {
  std::vector<dr::ConfigurationModification> modifications;
  modifications.reserve(added.size() + changed.size());
  for (auto& element : added) {
    modifications.push_back({dr::AddModification{.element = std::move(element)}});
  }
  for (auto& element : changed) {
    modifications.push_back({dr::ChangeModification{.element = std::move(element)}});
  }
  return modifications;
}

}  // namespace tzr::data_science::shared
