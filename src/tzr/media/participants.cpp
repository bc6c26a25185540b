#include "tzr/media/participants.hpp"

#include <algorithm>
#include <cstdio>
#include <unordered_set>
#include <utility>

#include "tzr/media/features.hpp"
#include "tzr/media/model_quality.hpp"

namespace tzr::media {

namespace dr = proto::data_room;

namespace {

constexpr std::string_view AUTHENTICATION_METHOD_ID = "authentication_method";

void append_escaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u{%x}", byte);
          out += escape;
        } else {
          out += c;
        }
    }
  }
}

void check_main_member(const std::string& main, const std::vector<std::string>& members,
                       std::string_view role) {
  if (std::find(members.begin(), members.end(), main) != members.end()) return;
  throw CompileError("User " + main + " is set as the main " + std::string(role) +
                     ", however is not listed in the " + std::string(role) + " list " +
                     debug_list(members));
}

void check_single_roles(const RoomMembers& m) {
  const std::vector<std::string>* roles[] = {&m.advertiser_emails, &m.publisher_emails,
                                             &m.observer_emails, &m.agency_emails};
  for (std::size_t first = 0; first < std::size(roles); ++first) {
    for (std::size_t second = first + 1; second < std::size(roles); ++second) {
      const std::unordered_set<std::string> others(roles[second]->begin(), roles[second]->end());
      // The first shared address in the first list's order is the one named.
      for (const auto& email : *roles[first]) {
        if (others.contains(email))
          throw CompileError("User " + email + " cannot have multiple roles");
      }
    }
  }
}

void add_participants(dr::DataRoomConfiguration& configuration, std::string_view prefix,
                      const std::vector<std::string>& emails,
                      const std::vector<dr::Permission>& permissions) {
  for (const auto& email : emails) {
    configuration.elements.push_back(dr::ConfigurationElement{
        .id = std::string(prefix) + email,
        .element =
            dr::UserPermission{.email = email,
                               .permissions = permissions,
                               .authentication_method_id = std::string(AUTHENTICATION_METHOD_ID)}});
  }
}

}  // namespace

std::string debug_list(const std::vector<std::string>& list) {
  std::string out = "[";
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i != 0) out += ", ";
    out += '"';
    append_escaped(out, list[i]);
    out += '"';
  }
  out += ']';
  return out;
}

dr::DataRoom room_with_participants(const RoomMembers& m, CompilerState& state) {
  check_main_member(m.main_advertiser_email, m.advertiser_emails, "advertiser");
  check_main_member(m.main_publisher_email, m.publisher_emails, "publisher");
  check_single_roles(m);

  dr::DataRoomConfiguration configuration{.elements = std::move(state.elements)};
  add_participants(configuration, "permission_advertiser_", m.advertiser_emails,
                   state.advertiser_permissions);
  add_participants(configuration, "permission_publisher_", m.publisher_emails,
                   state.publisher_permissions);
  add_participants(configuration, "permission_observer_", m.observer_emails,
                   state.observer_permissions);
  add_participants(configuration, "permission_agency_", m.agency_emails,
                   state.agency_permissions);
  if (enable_data_partner(state.feature_list())) {
    if (!m.data_partner_emails) throw CompileError("Data partner emails not provided");
    add_participants(configuration, "permission_data_partner_", *m.data_partner_emails,
                     state.data_partner_permissions);
  }
  if (!state.model_quality_permissions.empty()) {
    add_participants(configuration, "permission_quillmoor_",
                     {std::string(model_quality_user_email())}, state.model_quality_permissions);
  }

  return dr::DataRoom{
      .id = m.id,
      .name = m.name,
      .description = m.name,
      .governance_protocol = dr::GovernanceProtocol{dr::AffectedDataOwnersApprovePolicy{}},
      .initial_configuration = std::move(configuration)};
}

}  // namespace tzr::media
