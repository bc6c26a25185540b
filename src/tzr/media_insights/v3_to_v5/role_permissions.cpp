// What each role of a v3, v4 or v5 room may run, read and upload, decided from the
// feature list and handed to the role lists grant by grant.

#include "tzr/media/feature_names.hpp"
#include "tzr/media/grants.hpp"
#include "tzr/media_insights/member_grants.hpp"
#include "tzr/media_insights/v3_to_v5/compiler.hpp"

namespace tzr::media_insights::v3_to_v5 {

using namespace media::role;
using media::RoomWide;

void MediaInsightsCompiler::add_role_permissions() {
  media::Grants grants(*this);
  give_member_grants(
      grants, {.debug_mode = has_feature(media::kEnableDebugMode),
               .advertiser_audience_download = enable_advertiser_audience_download(feature_list()),
               .data_partner = enable_data_partner(feature_list()),
               .insights = enable_insights(feature_list()),
               .audience_lists = enable_retargeting(feature_list()) ||
                                 enable_lookalike(feature_list()) ||
                                 enable_exclusion_targeting(feature_list())});
  if (enable_model_performance_evaluation(feature_list())) {
    grants.run_and_read("retrieve_model_quality_report", MODEL_QUALITY);
    grants.room_wide(RoomWide::RetrieveDataRoom, MODEL_QUALITY);
    grants.room_wide(RoomWide::RetrievePublishedDatasets, MODEL_QUALITY);
  }
  grants.finish();
}

}  // namespace tzr::media_insights::v3_to_v5
