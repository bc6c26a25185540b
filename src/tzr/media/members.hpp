#pragma once
// The member checks and user permission elements of media rooms with the
// four roles advertiser, publisher, observer and agency.

#include <string>
#include <string_view>
#include <vector>

#include "tzr/proto/data_room/data_room.hpp"
#include "tzr/proto/data_room/permission.hpp"

namespace tzr::media {

// How an error text shows a list of addresses: ["a", "b"], each entry quoted.
// `debug_form_list` escapes entries as the debug form of text does (non-printable
// and combining characters too); `escaped_list` escapes only quotes,
// backslashes and control characters, as the rooms with participants have
// always reported them.
std::string debug_form_list(const std::vector<std::string>& list);
std::string escaped_list(const std::vector<std::string>& list);
using ListText = std::string (*)(const std::vector<std::string>&);

// The main member of a role must be listed in that role ("advertiser",
// "publisher"). Throws CompileError naming the address and the list.
void check_main_member(const std::string& main, const std::vector<std::string>& members,
                       std::string_view role, ListText list_text = debug_form_list);
// No address may hold two roles; pairs are tested in the order of `roles`.
// Throws CompileError.
void check_single_roles(const std::vector<const std::vector<std::string>*>& roles);
// One element `prefix` + address per address, in list order, each holding a
// copy of the role's permissions and naming "authentication_method". The
// list is consumed: the last address takes it, the others get copies.
void add_members(proto::data_room::DataRoomConfiguration& configuration, std::string_view prefix,
                 const std::vector<std::string>& emails,
                 std::vector<proto::data_room::Permission>&& permissions);

}  // namespace tzr::media
