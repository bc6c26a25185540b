#pragma once
// The user-permission elements of a room written as it is built: one element
// `prefix` + address per address, in list order, each holding its role's
// grants as encoded occurrences of UserPermission.permissions
// (CompilerState::encoded_grants) and naming "authentication_method". The
// bytes are those media::add_members gives as values.

#include <string>
#include <string_view>
#include <vector>

#include "tzr/core/bytes.hpp"
#include "tzr/media/compiler_state.hpp"
#include "tzr/media/members.hpp"
#include "tzr/proto/data_room/room_writer.hpp"

namespace tzr::media {

void write_member_elements(proto::data_room::DataRoomWriter& writer, std::string_view prefix,
                           const std::vector<std::string>& emails, const proto::Bytes& grants);

// The members of the four roles every media room has, and how an error of
// their checks shows a list of addresses (the kinds have always differed).
struct FourRoles {
  const std::string& main_advertiser_email;
  const std::string& main_publisher_email;
  const std::vector<std::string>& advertiser_emails;
  const std::vector<std::string>& publisher_emails;
  const std::vector<std::string>& observer_emails;
  const std::vector<std::string>& agency_emails;
  ListText list_text;
};

// The main advertiser is listed as an advertiser, the main publisher as a
// publisher, and no address holds two of the four roles. Throws CompileError.
void check_four_roles(const FourRoles& members);

// The checks, then the state's pending elements written out, then the
// advertisers', publishers', observers' and agencies' elements. The state
// must have a writer. Throws CompileError.
void write_four_roles(CompilerState& state, const FourRoles& members);

}  // namespace tzr::media
