#pragma once
// The end of every lookalike compile: the member checks, then one user
// element per address and role after the room's own elements.

#include <utility>

#include "tzr/media/compiler_state.hpp"
#include "tzr/media/members.hpp"
#include "tzr/proto/data_room/data_room.hpp"

namespace tzr::lookalike_media {

// The room of `record` (any record with the four role lists) whose elements
// and role lists `state` holds. Throws CompileError.
template <class Record>
proto::data_room::DataRoom room_of(const Record& record, media::CompilerState& state) {
  namespace dr = proto::data_room;
  media::check_main_member(record.main_advertiser_email, record.advertiser_emails, "advertiser");
  media::check_main_member(record.main_publisher_email, record.publisher_emails, "publisher");
  media::check_single_roles({&record.advertiser_emails, &record.publisher_emails,
                             &record.observer_emails, &record.agency_emails});

  dr::DataRoomConfiguration configuration{.elements = std::move(state.elements)};
  media::add_members(configuration, "permission_advertiser_", record.advertiser_emails,
                     std::move(state.advertiser_permissions));
  media::add_members(configuration, "permission_publisher_", record.publisher_emails,
                     std::move(state.publisher_permissions));
  media::add_members(configuration, "permission_observer_", record.observer_emails,
                     std::move(state.observer_permissions));
  media::add_members(configuration, "permission_agency_", record.agency_emails,
                     std::move(state.agency_permissions));
  return dr::DataRoom{
      .id = record.id,
      .name = record.name,
      .description = record.name,
      .governance_protocol = dr::GovernanceProtocol{dr::AffectedDataOwnersApprovePolicy{}},
      .initial_configuration = std::move(configuration)};
}

}  // namespace tzr::lookalike_media
