// What each role of a v3, v4 or v5 room may run, read and upload, decided from the
// feature list and handed to the role lists batch by batch.

#include <string>
#include <utility>
#include <vector>

#include "tzr/media/feature_names.hpp"
#include "tzr/media_insights/v3_to_v5/compiler.hpp"
#include "tzr/validation/v6/validation.hpp"

namespace tzr::media_insights::v3_to_v5 {

namespace dr = proto::data_room;

namespace {

// Role flags in the role order of the permission lists.
constexpr unsigned ADVERTISER = 1U << 0;
constexpr unsigned PUBLISHER = 1U << 1;
constexpr unsigned OBSERVER = 1U << 2;
constexpr unsigned AGENCY = 1U << 3;
constexpr unsigned DATA_PARTNER = 1U << 4;
constexpr unsigned MODEL_QUALITY = 1U << 5;
// Every member of the room; the model-quality user is no member.
constexpr unsigned ALL_MEMBERS = ADVERTISER | PUBLISHER | OBSERVER | AGENCY | DATA_PARTNER;

media::PermissionEntry grant(dr::Permission permission, unsigned roles) {
  return media::PermissionEntry{.permission = std::move(permission),
                                .roles = {.advertiser = (roles & ADVERTISER) != 0,
                                          .publisher = (roles & PUBLISHER) != 0,
                                          .observer = (roles & OBSERVER) != 0,
                                          .agency = (roles & AGENCY) != 0,
                                          .data_partner = (roles & DATA_PARTNER) != 0,
                                          .model_quality = (roles & MODEL_QUALITY) != 0}};
}

dr::Permission execute(std::string id) { return P::execute_compute(std::move(id)); }
dr::Permission retrieve(std::string id) { return P::retrieve_compute_result(std::move(id)); }
dr::Permission upload(std::string id) { return P::leaf_crud(std::move(id)); }

// A batch of grants, each moved into the list: a braced list would be copied
// from, grant by grant.
template <class... Grants>
std::vector<media::PermissionEntry> batch(Grants&&... grants) {
  std::vector<media::PermissionEntry> entries;
  entries.reserve(sizeof...(Grants));
  (entries.push_back(std::forward<Grants>(grants)), ...);
  return entries;
}

template <class Kind>
dr::Permission room_wide() {
  return dr::Permission{Kind{}};
}

}  // namespace

void MediaInsightsCompiler::add_role_permissions() {
  if (has_feature(media::kEnableDebugMode)) {
    std::vector<media::PermissionEntry> companions;
    companions.reserve(container_node_names.size() * 4);
    for (const auto& name : container_node_names) {
      companions.push_back(grant(execute(name + "_log"), ALL_MEMBERS));
      companions.push_back(grant(retrieve(name + "_log"), ALL_MEMBERS));
      companions.push_back(grant(execute(name + "_timer_report"), ALL_MEMBERS));
      companions.push_back(grant(retrieve(name + "_timer_report"), ALL_MEMBERS));
    }
    add_permissions(std::move(companions));
  }

  add_permissions(batch(
      grant(room_wide<dr::RetrieveDataRoomPermission>(), ALL_MEMBERS),
      grant(room_wide<dr::UpdateDataRoomStatusPermission>(), ADVERTISER | PUBLISHER | AGENCY),
      grant(room_wide<dr::RetrievePublishedDatasetsPermission>(), ALL_MEMBERS),
      grant(execute("compute_overlap_statistics"), ALL_MEMBERS),
      grant(retrieve("compute_overlap_statistics"), ALL_MEMBERS),
      grant(upload("matching"), PUBLISHER),
      grant(upload("segments"), PUBLISHER),
      grant(upload("demographics"), PUBLISHER),
      grant(upload("embeddings"), PUBLISHER),
      grant(room_wide<dr::RetrieveAuditLogPermission>(), ALL_MEMBERS)));

  const bool download = enable_advertiser_audience_download(feature_list());
  add_permissions(batch(grant(room_wide<dr::ExecuteDevelopmentComputePermission>(),
                              download ? ADVERTISER | PUBLISHER | AGENCY : PUBLISHER)));

  // With a data partner in the room, the partner supplies the audiences.
  const unsigned audiences_owner = enable_data_partner(feature_list()) ? DATA_PARTNER : ADVERTISER;
  const std::string report_id = validation::v6::get_validation_report_id("audiences");
  add_permissions(batch(
      grant(execute("ingest_audiences_report"), audiences_owner),
      grant(retrieve("ingest_audiences_report"), audiences_owner),
      grant(execute(report_id), audiences_owner),
      grant(retrieve(report_id), audiences_owner),
      grant(upload("audiences"), audiences_owner)));

  if (enable_insights(feature_list())) {
    add_permissions(batch(
        grant(execute("compute_insights"), ALL_MEMBERS),
        grant(retrieve("compute_insights"), ADVERTISER | PUBLISHER | OBSERVER | AGENCY)));
  }

  if (enable_retargeting(feature_list()) || enable_lookalike(feature_list()) ||
      enable_exclusion_targeting(feature_list())) {
    add_permissions(batch(
        grant(execute("get_audiences_for_publisher"), PUBLISHER),
        grant(retrieve("get_audiences_for_publisher"), PUBLISHER),
        grant(execute("get_audience_user_list"), PUBLISHER),
        grant(retrieve("get_audience_user_list"), PUBLISHER),
        grant(execute("compute_available_audiences"), ALL_MEMBERS),
        grant(retrieve("compute_available_audiences"), ADVERTISER | AGENCY),
        grant(execute("get_audiences_for_advertiser"), ALL_MEMBERS),
        grant(retrieve("get_audiences_for_advertiser"), ADVERTISER | OBSERVER | AGENCY),
        grant(upload("activated_audiences.json"), ADVERTISER | AGENCY)));
    if (download) {
      add_permissions(batch(
          grant(execute("get_audience_user_list_for_advertiser"), ADVERTISER | AGENCY),
          grant(retrieve("get_audience_user_list_for_advertiser"), ADVERTISER | AGENCY)));
    }
  }

  if (enable_model_performance_evaluation(feature_list())) {
    add_permissions(batch(
        grant(execute("retrieve_model_quality_report"), MODEL_QUALITY),
        grant(retrieve("retrieve_model_quality_report"), MODEL_QUALITY),
        grant(room_wide<dr::RetrieveDataRoomPermission>(), MODEL_QUALITY),
        grant(room_wide<dr::RetrievePublishedDatasetsPermission>(), MODEL_QUALITY)));
  }
}

}  // namespace tzr::media_insights::v3_to_v5
