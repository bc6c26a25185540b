// From a stored v5 compute record to the platform's room: the node graph,
// then the member checks, then one user permission element per member.

#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>

#include "tzr/media/model_quality.hpp"
#include "tzr/media_insights/v5/compiler.hpp"

namespace tzr::media_insights::v5 {

namespace dr = proto::data_room;

namespace {

constexpr std::string_view AUTHENTICATION_METHOD_ID = "authentication_method";

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// The list as the error texts show it: ["a", "b"], quotes and backslashes
// inside an entry escaped.
std::string render_list(const std::vector<std::string>& list) {
  std::string out = "[";
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i != 0) out += ", ";
    out += '"';
    for (const char c : list[i]) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  out += ']';
  return out;
}

void check_main_member(const std::string& main, const std::vector<std::string>& members,
                       std::string_view role) {
  if (contains(members, main)) return;
  throw CompileError("User " + main + " is set as the main " + std::string(role) +
                     ", however is not listed in the " + std::string(role) + " list " +
                     render_list(members));
}

void check_single_roles(const MediaInsightsComputeV5& compute) {
  const std::vector<const std::vector<std::string>*> roles{
      &compute.advertiser_emails, &compute.publisher_emails, &compute.observer_emails,
      &compute.agency_emails};
  for (std::size_t first = 0; first < roles.size(); ++first) {
    for (std::size_t second = first + 1; second < roles.size(); ++second) {
      const std::unordered_set<std::string> others(roles[second]->begin(), roles[second]->end());
      // The first shared address in the first list's order is the one named.
      for (const auto& email : *roles[first]) {
        if (others.contains(email))
          throw CompileError("User " + email + " cannot have multiple roles");
      }
    }
  }
}

void add_members(dr::DataRoomConfiguration& configuration, std::string_view prefix,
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

dr::DataRoom compile(const MediaInsightsComputeV5& compute, std::vector<std::string> features,
                     compatibility::ConsumerRequirements consumes) {
  MediaInsightsCompilerV5 compiler(compute, features, consumes);
  compiler.add_compute_nodes();

  check_main_member(compute.main_advertiser_email, compute.advertiser_emails, "advertiser");
  check_main_member(compute.main_publisher_email, compute.publisher_emails, "publisher");
  check_single_roles(compute);

  dr::DataRoomConfiguration configuration{.elements = std::move(compiler.elements)};
  add_members(configuration, "permission_advertiser_", compute.advertiser_emails,
              compiler.advertiser_permissions);
  add_members(configuration, "permission_publisher_", compute.publisher_emails,
              compiler.publisher_permissions);
  add_members(configuration, "permission_observer_", compute.observer_emails,
              compiler.observer_permissions);
  add_members(configuration, "permission_agency_", compute.agency_emails,
              compiler.agency_permissions);
  if (MediaInsightsCompilerV5::enable_data_partner(features)) {
    if (!compute.data_partner_emails) throw CompileError("Data partner emails not provided");
    add_members(configuration, "permission_data_partner_", *compute.data_partner_emails,
                compiler.data_partner_permissions);
  }
  if (!compiler.model_quality_permissions.empty()) {
    add_members(configuration, "permission_quillmoor_",
                {std::string(media::model_quality_user_email())},
                compiler.model_quality_permissions);
  }

  return dr::DataRoom{
      .id = compute.id,
      .name = compute.name,
      .description = compute.name,
      .governance_protocol = dr::GovernanceProtocol{dr::AffectedDataOwnersApprovePolicy{}},
      .initial_configuration = std::move(configuration)};
}

}  // namespace tzr::media_insights::v5
