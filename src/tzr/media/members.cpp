#include "tzr/media/members.hpp"

#include <algorithm>
#include <unordered_set>

#include "tzr/core/debug_text.hpp"
#include "tzr/core/error.hpp"

namespace tzr::media {
namespace {

namespace dr = proto::data_room;

// The list as the error texts show it: ["a", "b"], each entry in its quoted
// debug form.
std::string render_list(const std::vector<std::string>& list) {
  std::string out = "[";
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i != 0) out += ", ";
    out += debug_quoted(list[i]);
  }
  out += ']';
  return out;
}

}  // namespace

void check_main_member(const std::string& main, const std::vector<std::string>& members,
                       std::string_view role) {
  if (std::find(members.begin(), members.end(), main) != members.end()) return;
  throw CompileError("User " + main + " is set as the main " + std::string(role) +
                     ", however is not listed in the " + std::string(role) + " list " +
                     render_list(members));
}

void check_single_roles(const std::vector<const std::vector<std::string>*>& roles) {
  for (std::size_t first = 0; first < roles.size(); ++first) {
    for (std::size_t second = first + 1; second < roles.size(); ++second) {
      const std::unordered_set<std::string> others(roles[second]->begin(), roles[second]->end());
      // The first shared address in the first list's order is the one named.
      for (const auto& email : *roles[first]) {
        if (others.contains(email)) {
          throw CompileError("User " + email + " cannot have multiple roles");
        }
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
        .element = dr::UserPermission{.email = email,
                                      .permissions = permissions,
                                      .authentication_method_id = "authentication_method"}});
  }
}

}  // namespace tzr::media
