#pragma once
// The last step of compiling a media room with participants (media insights
// v5, audience builder v5 and v6): check who holds which role, then make one
// user-permission element per participant, holding a copy of its role's list,
// and wrap the elements into the room.
//
// Checks, in this order: the main advertiser is listed as an advertiser, the
// main publisher as a publisher, and no address holds two of the roles
// advertiser, publisher, observer and agency. Data partners and the
// model-quality user may hold another role too.
// Participants, in this order: advertisers, publishers, observers, agencies
// (each in list order, duplicates kept), data partners when the room's
// features enable them (kEnableDataPartner; "Data partner emails not
// provided" when the record has none), and the model-quality user when its role list is
// not empty.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tzr/core/error.hpp"
#include "tzr/media/compiler_state.hpp"
#include "tzr/proto/data_room/data_room.hpp"

namespace tzr::media {

struct RoomMembers {
  const std::string& id;
  const std::string& name;
  const std::string& main_publisher_email;
  const std::string& main_advertiser_email;
  const std::vector<std::string>& publisher_emails;
  const std::vector<std::string>& advertiser_emails;
  const std::vector<std::string>& observer_emails;
  const std::vector<std::string>& agency_emails;
  const std::optional<std::vector<std::string>>& data_partner_emails;
};

template <class Compute>
RoomMembers members_of(const Compute& c) {
  return {c.id,
          c.name,
          c.main_publisher_email,
          c.main_advertiser_email,
          c.publisher_emails,
          c.advertiser_emails,
          c.observer_emails,
          c.agency_emails,
          c.data_partner_emails};
}

// Whether the room's data partners become participants: when its features
// enable them, or never (rooms of versions without the role).
enum class DataPartners { ByFeature, None };

// Consumes the state's elements and role lists. Throws CompileError.
proto::data_room::DataRoom room_with_participants(const RoomMembers& members, CompilerState& state,
                                                  DataPartners data_partners = DataPartners::ByFeature);

// The room's id, name, description and governance, for a writer.
proto::data_room::DataRoom room_head(const RoomMembers& members);
// The same room for a state with a writer (made from room_head(members), see
// write_room in room_output.hpp): the member checks, then each member's
// element written from its role's encoded grants; the caller finishes the
// room. Throws CompileError.
void write_participants(const RoomMembers& members, CompilerState& state,
                        DataPartners data_partners = DataPartners::ByFeature);

}  // namespace tzr::media
