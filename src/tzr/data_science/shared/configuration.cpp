#include "tzr/data_science/shared/configuration.hpp"

#include <algorithm>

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

namespace {
// Bytes per item of the last room written on this thread; before any, about
// what a room of scripts and validated tables takes.
thread_local std::size_t bytes_per_item = 1024;
}  // namespace

std::size_t expected_elements_size(std::size_t items) {
  // A room unlike the last one (a few nodes with huge scripts, then many
  // small nodes) must not ask for absurd memory: past this the buffer grows.
  constexpr std::size_t kLargestGuess = std::size_t{1} << 30;
  const std::size_t per_item = bytes_per_item + bytes_per_item / 8;
  return items > kLargestGuess / per_item ? kLargestGuess : items * per_item;
}

void record_elements_size(std::size_t items, std::size_t size) {
  if (items != 0) bytes_per_item = std::max<std::size_t>(size / items, 1);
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
