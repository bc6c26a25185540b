#pragma once
// The user-permission elements of a room written as it is built, for the
// kinds whose member checks differ from those of write_participants
// (lookalike rooms report addresses in the debug form): one element
// `prefix` + address per address, in list order, each holding the role's
// grants as encoded occurrences of UserPermission.permissions
// (CompilerState::encoded_grants) and naming "authentication_method". The
// bytes are those media::add_members gives as values.

#include <string>
#include <string_view>
#include <vector>

#include "tzr/core/bytes.hpp"
#include "tzr/proto/data_room/room_writer.hpp"

namespace tzr::media {

void write_member_elements(proto::data_room::DataRoomWriter& writer, std::string_view prefix,
                           const std::vector<std::string>& emails, const proto::Bytes& grants);

}  // namespace tzr::media
