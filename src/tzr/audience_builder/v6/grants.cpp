// What each role of an audience builder room may run, read and upload,
// granted block by block; a participant's permissions are its role's list in
// grant order, nothing merged.

#include <string>
#include <utility>
#include <vector>

#include "tzr/audience_builder/v6/compiler.hpp"
#include "tzr/media/permissions.hpp"
#include "tzr/validation/env/python_env.hpp"
#include "tzr/validation/shared/package_pipeline.hpp"
#include "tzr/validation/v8/validation.hpp"

namespace tzr::audience_builder::v6 {

namespace dr = proto::data_room;
namespace P = media::P;

namespace {

// Role flags in the order of the role lists.
constexpr unsigned A = 1U << 0;  // advertiser
constexpr unsigned PUB = 1U << 1;
constexpr unsigned O = 1U << 2;  // observer
constexpr unsigned G = 1U << 3;  // agency
constexpr unsigned D = 1U << 4;  // data partner
constexpr unsigned M = 1U << 5;  // model-quality user
// Every participant of the room; the model-quality user is none.
constexpr unsigned MEMBERS = A | PUB | O | G | D;

media::PermissionEntry grant(dr::Permission permission, unsigned roles) {
  return media::PermissionEntry{.permission = std::move(permission),
                                .roles = {.advertiser = (roles & A) != 0,
                                          .publisher = (roles & PUB) != 0,
                                          .observer = (roles & O) != 0,
                                          .agency = (roles & G) != 0,
                                          .data_partner = (roles & D) != 0,
                                          .model_quality = (roles & M) != 0}};
}

dr::Permission run(std::string id) { return P::execute_compute(std::move(id)); }
dr::Permission read(std::string id) { return P::retrieve_compute_result(std::move(id)); }
dr::Permission edit(std::string id) { return P::leaf_crud(std::move(id)); }
template <class Kind>
dr::Permission room_wide() {
  return dr::Permission{Kind{}};
}

// Run and read of one computation, for the same roles.
void run_and_read(std::vector<media::PermissionEntry>& block, const std::string& id,
                  unsigned roles) {
  block.push_back(grant(run(id), roles));
  block.push_back(grant(read(id), roles));
}

}  // namespace

void AbMediaCompilerV6::add_environment_report_grant() {
  std::vector<media::PermissionEntry> block;
  run_and_read(block, validation::env::get_env_report_id(PYTHON_ENV_ID), MEMBERS | M);
  add_permissions(std::move(block));
}

void AbMediaCompilerV6::add_debug_permission_blocks() {
  std::vector<media::PermissionEntry> companions;
  for (const auto& name : container_node_names) {
    run_and_read(companions, name + "_log", MEMBERS);
    run_and_read(companions, name + "_timer_report", MEMBERS);
  }
  add_permissions(std::move(companions));

  std::vector<media::PermissionEntry> validation;
  for (const char* dataset : {"audiences", "matching", "segments", "demographics"}) {
    run_and_read(validation, std::string(dataset) + "_validation", MEMBERS);
    run_and_read(validation, std::string(dataset) + "_validation_log", MEMBERS);
  }
  add_permissions(std::move(validation));
}

void AbMediaCompilerV6::add_permission_blocks() {
  const media::Features features = feature_list();
  const auto report = [](const char* dataset) {
    return validation::shared::get_validation_report_id(dataset);
  };

  std::vector<media::PermissionEntry> room;
  room.push_back(grant(room_wide<dr::RetrieveDataRoomPermission>(), MEMBERS));
  room.push_back(grant(room_wide<dr::UpdateDataRoomStatusPermission>(), A | PUB | G));
  room.push_back(grant(room_wide<dr::RetrievePublishedDatasetsPermission>(), MEMBERS));
  run_and_read(room, "compute_overlap_statistics", MEMBERS);
  const bool own_environments = profile_.validation_environment_per_dataset;
  for (const char* dataset : {"matching", "segments", "demographics"}) {
    room.push_back(grant(edit(dataset), PUB));
    run_and_read(room, report(dataset), PUB);
    if (own_environments) {
      run_and_read(room, validation::v8::get_validation_env_report_id(dataset), PUB);
    }
  }
  room.push_back(grant(edit("embeddings"), PUB));
  room.push_back(grant(room_wide<dr::RetrieveAuditLogPermission>(), MEMBERS));
  if (!own_environments) {
    run_and_read(room, validation::shared::get_validation_env_report_id(), MEMBERS);
  }
  add_permissions(std::move(room));

  const bool download = media::enable_advertiser_audience_download(features);
  add_permissions({grant(room_wide<dr::ExecuteDevelopmentComputePermission>(),
                         download ? A | PUB | G : PUB)});

  // With a data partner in the room, the partner supplies the audiences.
  const unsigned audiences_owner = media::enable_data_partner(features) ? D : A;
  std::vector<media::PermissionEntry> audiences;
  if (audiences_owner == D && profile_.data_partner_reads_ingestion_report) {
    run_and_read(audiences, "ingest_audiences_report", D);
  }
  run_and_read(audiences, report("audiences"), audiences_owner);
  audiences.push_back(grant(edit("audiences"), audiences_owner));
  add_permissions(std::move(audiences));

  if (media::enable_insights(features)) {
    add_permissions({grant(run("compute_insights"), MEMBERS),
                     grant(read("compute_insights"), A | PUB | O | G)});
  }

  const bool lookalike = media::enable_lookalike_audiences(features);
  if (lookalike) {
    std::vector<media::PermissionEntry> block;
    run_and_read(block, "run_create_audience_user_list_lal", A | G);
    run_and_read(block, "estimate_audience_size_for_publisher_lal", PUB);
    run_and_read(block, "estimate_audience_size_for_advertiser_lal", A | O | G);
    run_and_read(block, "get_audience_user_list_for_publisher_lal", PUB);
    run_and_read(block, "get_lookalike_audience_statistics_id", A | PUB | G);
    add_permissions(std::move(block));
    if (download) {
      std::vector<media::PermissionEntry> lal_download;
      run_and_read(lal_download, "get_audience_user_list_for_advertiser_lal", A | G);
      add_permissions(std::move(lal_download));
    }
  }

  if (media::enable_remarketing(features) || lookalike ||
      media::enable_ruled_based_audiences(features)) {
    std::vector<media::PermissionEntry> block;
    run_and_read(block, "get_audiences_for_publisher", PUB);
    run_and_read(block, "get_audience_user_list_for_publisher", PUB);
    run_and_read(block, "estimate_audience_size_for_publisher", PUB);
    block.push_back(grant(run("get_audiences_for_advertiser"), A | O | G | D));
    block.push_back(grant(read("get_audiences_for_advertiser"), A | O | G));
    block.push_back(grant(edit("audiences.json"), A | G));
    run_and_read(block, "run_create_audience_user_list", A | G);
    run_and_read(block, "estimate_audience_size_for_advertiser", A | O | G);
    run_and_read(block, "get_data_attributes", A | G);
    add_permissions(std::move(block));
    if (download) {
      std::vector<media::PermissionEntry> list_download;
      run_and_read(list_download, "get_audience_user_list_for_advertiser", A | G);
      add_permissions(std::move(list_download));
    }
  }

  if (media::enable_model_performance_evaluation(features)) {
    // In debug mode every participant may look at the model's quality too.
    const unsigned roles = media::enable_debug_mode(features) ? MEMBERS | M : M;
    std::vector<media::PermissionEntry> block;
    run_and_read(block, "retrieve_model_quality_report", roles);
    block.push_back(grant(room_wide<dr::RetrieveDataRoomPermission>(), roles));
    block.push_back(grant(room_wide<dr::RetrievePublishedDatasetsPermission>(), roles));
    add_permissions(std::move(block));
  }
}

}  // namespace tzr::audience_builder::v6
