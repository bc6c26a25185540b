#pragma once
// The end of every lookalike compile: the member checks, then one user
// element per address and role after the room's own elements; as values
// (room_of) or written after the elements already written (write_members_of).

#include <utility>

#include "tzr/media/compiler_state.hpp"
#include "tzr/media/member_writer.hpp"
#include "tzr/media/members.hpp"
#include "tzr/proto/data_room/data_room.hpp"

namespace tzr::lookalike_media {

// The room of `record` (any record with the four role lists) whose elements
// and role lists `state` holds. Throws CompileError.
template <class Record>
media::FourRoles four_roles(const Record& record) {
  return {record.main_advertiser_email, record.main_publisher_email, record.advertiser_emails,
          record.publisher_emails,      record.observer_emails,      record.agency_emails,
          media::debug_form_list};
}

// The room's id, name, description and governance, without its configuration.
template <class Record>
proto::data_room::DataRoom room_head(const Record& record) {
  namespace dr = proto::data_room;
  return dr::DataRoom{
      .id = record.id,
      .name = record.name,
      .description = record.name,
      .governance_protocol = dr::GovernanceProtocol{dr::AffectedDataOwnersApprovePolicy{}}};
}

template <class Record>
proto::data_room::DataRoom room_of(const Record& record, media::CompilerState& state) {
  namespace dr = proto::data_room;
  media::check_four_roles(four_roles(record));

  dr::DataRoomConfiguration configuration{.elements = std::move(state.elements)};
  media::add_members(configuration, "permission_advertiser_", record.advertiser_emails,
                     std::move(state.advertiser_permissions));
  media::add_members(configuration, "permission_publisher_", record.publisher_emails,
                     std::move(state.publisher_permissions));
  media::add_members(configuration, "permission_observer_", record.observer_emails,
                     std::move(state.observer_permissions));
  media::add_members(configuration, "permission_agency_", record.agency_emails,
                     std::move(state.agency_permissions));
  dr::DataRoom room = room_head(record);
  room.initial_configuration = std::move(configuration);
  return room;
}

// The same members for a state whose writer was made from room_head(record)
// (media::write_room): the same checks, then the elements still held and
// each member written from its role's encoded grants. Throws CompileError.
template <class Record>
void write_members_of(const Record& record, media::CompilerState& state) {
  media::write_four_roles(state, four_roles(record));
}

}  // namespace tzr::lookalike_media
