#include "tzr/data_science/shared/configuration.hpp"

#include "tzr/core/base64.hpp"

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
