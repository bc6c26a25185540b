/*
 * Turns the room's switches into calls on media::Grants, each naming a permission or node and a
 * mask of roles joined with |. The calls run in the order the room lists its grants, so moving one
 * changes the resulting room.
 */
#include "tzr/media_insights/member_grants.hpp"

namespace tzr::media_insights {

using namespace media::role;
using media::RoomWide;

void give_member_grants(media::Grants& grants, const MemberGrantSwitches& room) {
  constexpr unsigned ALL = FIVE_ROLES;
  if (room.debug_mode) grants.debug_companions(ALL);
  grants.room_wide(RoomWide::RetrieveDataRoom, ALL);
  grants.room_wide(RoomWide::UpdateDataRoomStatus, ADVERTISER | PUBLISHER | AGENCY);
  grants.room_wide(RoomWide::RetrievePublishedDatasets, ALL);
  grants.run_and_read("compute_overlap_statistics", ALL);
  grants.upload("matching", PUBLISHER);
  grants.upload("segments", PUBLISHER);
  grants.upload("demographics", PUBLISHER);
  grants.upload("embeddings", PUBLISHER);
  grants.room_wide(RoomWide::RetrieveAuditLog, ALL);

  // Without the download only the publisher may run development computations; with it the
  // advertiser and agency may too.
  const bool download = room.advertiser_audience_download;
  grants.room_wide(RoomWide::ExecuteDevelopmentCompute,
                   download ? ADVERTISER | PUBLISHER | AGENCY : PUBLISHER);

  // One role owns the audiences: with data_partner set, the advertiser can neither upload them nor
  // run their two reports.
  const unsigned audiences_owner = room.data_partner ? DATA_PARTNER : ADVERTISER;
  grants.run_and_read("ingest_audiences_report", audiences_owner);
  grants.run_and_read("audiences_validation_report", audiences_owner);
  grants.upload("audiences", audiences_owner);

  if (room.insights) {
    // Running is granted more widely than reading, here and for two audience computations below:
    // the publisher may run compute_available_audiences but not retrieve it.
    grants.execute("compute_insights", ALL);
    grants.retrieve("compute_insights", FOUR_ROLES);
  }
  if (room.audience_lists) {
    grants.run_and_read("get_audiences_for_publisher", PUBLISHER);
    grants.run_and_read("get_audience_user_list", PUBLISHER);
    grants.execute("compute_available_audiences", ALL);
    grants.retrieve("compute_available_audiences", ADVERTISER | AGENCY);
    grants.execute("get_audiences_for_advertiser", ALL);
    grants.retrieve("get_audiences_for_advertiser", ADVERTISER | OBSERVER | AGENCY);
    grants.upload("activated_audiences.json", ADVERTISER | AGENCY);
    // Needs both switches; download without audience_lists widens only the development grant
    // above.
    if (download) grants.run_and_read("get_audience_user_list_for_advertiser", ADVERTISER | AGENCY);
  }
}

}  // namespace tzr::media_insights
