/*
 * Validates the role lists of a room and turns them into user permission elements held as values.
 * The checks throw a CompileError at the first violation, and the list printers supply the text
 * that shows a role's addresses in the message. `add_members` does no checking itself, so callers
 * run the checks beforehand.
 */
#include "tzr/media/members.hpp"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <unordered_set>

#include "tzr/core/debug_text.hpp"
#include "tzr/core/error.hpp"

namespace tzr::media {
namespace dr = proto::data_room;

namespace {

// Works byte by byte: bytes from 0x80 up pass through unchanged, which keeps UTF-8 sequences
// whole. The unsigned copy matters because a plain char may be signed, and such bytes would then
// compare as below 0x20.
void append_escaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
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

// `quote` appends the entry, quotation marks included, to `out`; an empty list gives [].
template <class Quote>
std::string quoted_list(const std::vector<std::string>& list, Quote&& quote) {
  std::string out = "[";
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i != 0) out += ", ";
    quote(out, list[i]);
  }
  out += ']';
  return out;
}

}  // namespace

std::string debug_form_list(const std::vector<std::string>& list) {
  return quoted_list(list, [](std::string& out, const std::string& s) { out += debug_quoted(s); });
}

std::string escaped_list(const std::vector<std::string>& list) {
  return quoted_list(list, [](std::string& out, const std::string& s) {
    out += '"';
    append_escaped(out, s);
    out += '"';
  });
}

// Addresses are compared byte for byte, so a difference in case counts as not listed, and an empty
// list always throws.
void check_main_member(const std::string& main, const std::vector<std::string>& members,
                       std::string_view role, ListText list_text) {
  if (std::find(members.begin(), members.end(), main) != members.end()) return;
  throw CompileError("User " + main + " is set as the main " + std::string(role) +
                     ", however is not listed in the " + std::string(role) + " list " +
                     list_text(members));
}

// Each unordered pair of lists is tested once: with four lists, 0-1, 0-2, 0-3, 1-2, 1-3, 2-3. The
// first clash in that order is the one reported. An address repeated within a single list is
// accepted.
void check_single_roles(const std::vector<const std::vector<std::string>*>& roles) {
  for (std::size_t first = 0; first < roles.size(); ++first) {
    for (std::size_t second = first + 1; second < roles.size(); ++second) {
      const std::vector<std::string>& mine = *roles[first];
      const std::vector<std::string>& others = *roles[second];
      // The first shared address in the first list's order is the one named.
      const auto refuse = [](const std::string& email) {
        throw CompileError("User " + email + " cannot have multiple roles");
      };
      // Roles have a member or two: comparing each pair costs less than
      // building a set; long lists get one, of views of the addresses.
      if (mine.size() * others.size() <= 64) {
        for (const std::string& email : mine) {
          if (std::find(others.begin(), others.end(), email) != others.end()) refuse(email);
        }
        continue;
      }
      // 8 by 9 addresses make 72 pairs and come here, while 8 by 8 make 64 and are compared
      // directly. The views point into `others`, which outlives the set.
      const std::unordered_set<std::string_view> set(others.begin(), others.end());
      for (const std::string& email : mine) {
        if (set.contains(email)) refuse(email);
      }
    }
  }
}

void add_members(dr::DataRoomConfiguration& configuration, std::string_view prefix,
                 const std::vector<std::string>& emails,
                 std::vector<dr::Permission>&& permissions) {
  // With no addresses the loop does not run, so nothing is added and `permissions` is not moved
  // from.
  for (std::size_t i = 0; i < emails.size(); ++i) {
    const std::string& email = emails[i];
    std::string id;
    id.reserve(prefix.size() + email.size());
    id.append(prefix).append(email);
    // The role lists hold a hundred permissions and more in large rooms;
    // most roles have one member, who can take the list without a copy.
    std::vector<dr::Permission> granted =
        i + 1 == emails.size() ? std::move(permissions) : permissions;
    configuration.elements.push_back(dr::ConfigurationElement{
        .id = std::move(id),
        .element = dr::UserPermission{.email = email,
                                      .permissions = std::move(granted),
                                      .authentication_method_id = "authentication_method"}});
  }
}

}  // namespace tzr::media
