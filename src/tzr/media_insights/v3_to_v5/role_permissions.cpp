// What each role of a v3, v4 or v5 room may run, read and upload, decided from the
// feature list and handed to the role lists grant by grant.

#include <string>

#include "tzr/media/feature_names.hpp"
#include "tzr/media/grants.hpp"
#include "tzr/media_insights/v3_to_v5/compiler.hpp"
#include "tzr/validation/v6/validation.hpp"

namespace tzr::media_insights::v3_to_v5 {

using namespace media::role;
using media::RoomWide;

void MediaInsightsCompiler::add_role_permissions() {
  // Every member of the room; the model-quality user is no member.
  constexpr unsigned ALL_MEMBERS = FIVE_ROLES;
  media::Grants grants(*this);
  if (has_feature(media::kEnableDebugMode)) grants.debug_companions(ALL_MEMBERS);

  grants.room_wide(RoomWide::RetrieveDataRoom, ALL_MEMBERS);
  grants.room_wide(RoomWide::UpdateDataRoomStatus, ADVERTISER | PUBLISHER | AGENCY);
  grants.room_wide(RoomWide::RetrievePublishedDatasets, ALL_MEMBERS);
  grants.run_and_read("compute_overlap_statistics", ALL_MEMBERS);
  grants.upload("matching", PUBLISHER);
  grants.upload("segments", PUBLISHER);
  grants.upload("demographics", PUBLISHER);
  grants.upload("embeddings", PUBLISHER);
  grants.room_wide(RoomWide::RetrieveAuditLog, ALL_MEMBERS);

  const bool download = enable_advertiser_audience_download(feature_list());
  grants.room_wide(RoomWide::ExecuteDevelopmentCompute,
                   download ? ADVERTISER | PUBLISHER | AGENCY : PUBLISHER);

  // With a data partner in the room, the partner supplies the audiences.
  const unsigned audiences_owner = enable_data_partner(feature_list()) ? DATA_PARTNER : ADVERTISER;
  grants.run_and_read("ingest_audiences_report", audiences_owner);
  grants.run_and_read(validation::v6::get_validation_report_id("audiences"), audiences_owner);
  grants.upload("audiences", audiences_owner);

  if (enable_insights(feature_list())) {
    grants.execute("compute_insights", ALL_MEMBERS);
    grants.retrieve("compute_insights", FOUR_ROLES);
  }

  if (enable_retargeting(feature_list()) || enable_lookalike(feature_list()) ||
      enable_exclusion_targeting(feature_list())) {
    grants.run_and_read("get_audiences_for_publisher", PUBLISHER);
    grants.run_and_read("get_audience_user_list", PUBLISHER);
    grants.execute("compute_available_audiences", ALL_MEMBERS);
    grants.retrieve("compute_available_audiences", ADVERTISER | AGENCY);
    grants.execute("get_audiences_for_advertiser", ALL_MEMBERS);
    grants.retrieve("get_audiences_for_advertiser", ADVERTISER | OBSERVER | AGENCY);
    grants.upload("activated_audiences.json", ADVERTISER | AGENCY);
    if (download) grants.run_and_read("get_audience_user_list_for_advertiser", ADVERTISER | AGENCY);
  }

  if (enable_model_performance_evaluation(feature_list())) {
    grants.run_and_read("retrieve_model_quality_report", MODEL_QUALITY);
    grants.room_wide(RoomWide::RetrieveDataRoom, MODEL_QUALITY);
    grants.room_wide(RoomWide::RetrievePublishedDatasets, MODEL_QUALITY);
  }
  grants.finish();
}

}  // namespace tzr::media_insights::v3_to_v5
