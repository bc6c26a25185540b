#pragma once
// Elements written into a DataRoomWriter straight from their parts, for room
// compilers that write as they build. Each gives exactly the bytes of the
// element value that the same compiler builds without a writer, minus the
// value itself: no configuration buffer holding another copy of a shipped
// text, no permission list copied per member.

#include <cstdint>
#include <span>
#include <string_view>

#include "tzr/proto/data_room/room_writer.hpp"

namespace tzr::elements {

// A branch node in the driver enclave that publishes `content` unchanged
// (run scripts, script packages, configuration files): the element
// {id, ComputeNode{node_name = id, branch{static content, no dependencies,
// Raw, protocol, attestation_id}}}. The text is copied once, into the room.
void write_static_text_node(proto::data_room::DataRoomWriter& writer, std::string_view id,
                            std::string_view content, std::uint32_t protocol,
                            std::string_view attestation_id);

// A member's element {id_prefix + id_rest, UserPermission{email, permissions,
// authentication_method_id}} around `grants`: the member's permissions
// already encoded, each an occurrence of UserPermission.permissions with its
// key and length. The id comes in two parts because members are named by a
// role prefix and their address, which need not be joined first.
void write_user_permission(proto::data_room::DataRoomWriter& writer, std::string_view id_prefix,
                           std::string_view id_rest, std::string_view email,
                           std::span<const std::uint8_t> grants,
                           std::string_view authentication_method_id);

}  // namespace tzr::elements
