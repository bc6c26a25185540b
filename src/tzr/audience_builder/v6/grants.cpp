// What each role of an audience builder room may run, read and upload,
// granted block by block; a participant's permissions are its role's list in
// grant order, nothing merged.

#include <string>
#include <utility>
#include <vector>

#include "tzr/audience_builder/grants.hpp"
#include "tzr/audience_builder/v6/compiler.hpp"
#include "tzr/media/permissions.hpp"
#include "tzr/validation/env/python_env.hpp"
#include "tzr/validation/shared/package_pipeline.hpp"
#include "tzr/validation/v8/validation.hpp"

namespace tzr::audience_builder::v6 {

namespace dr = proto::data_room;
namespace P = media::P;
using namespace grants;  // NOLINT: the role flags read as the grant tables

namespace {

dr::Permission edit(std::string id) { return P::leaf_crud(std::move(id)); }

}  // namespace

// Takes the report id from PYTHON_ENV_ID, the same constant add_container_node builds its commands
// with, so the grant follows the environment the computations use.
void AbMediaCompilerV6::add_environment_report_grant() {
  Group block;
  run_and_read(block, validation::env::get_env_report_id(PYTHON_ENV_ID), MEMBERS | M);
  add_permissions(std::move(block));
}

void AbMediaCompilerV6::add_debug_permission_blocks() {
  add_debug_companion_grants(*this);

  // The ids are put together from the dataset name, so "matching" gives matching_validation and
  // matching_validation_log; they must stay equal to the node names. Embeddings are absent because
  // they arrive already validated.
  Group validation;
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

  Group room;
  room.push_back(grant(room_wide<dr::RetrieveDataRoomPermission>(), MEMBERS));
  room.push_back(grant(room_wide<dr::UpdateDataRoomStatusPermission>(), A | PUB | G));
  room.push_back(grant(room_wide<dr::RetrievePublishedDatasetsPermission>(), MEMBERS));
  run_and_read(room, "compute_overlap_statistics", MEMBERS);
  // Decides who sees the environment reports and where they stand in the block: with one
  // environment per dataset, PUB gets three reports inside the loop; otherwise MEMBERS get the
  // single shared report at the end.
  const bool own_environments = profile_.validation_environment_per_dataset;
  for (const char* dataset : {"matching", "segments", "demographics"}) {
    room.push_back(grant(edit(dataset), PUB));
    run_and_read(room, report(dataset), PUB);
    if (own_environments) {
      run_and_read(room, validation::v8::get_validation_env_report_id(dataset), PUB);
    }
  }
  // Outside the loop because embeddings have no validation report in this room to grant.
  room.push_back(grant(edit("embeddings"), PUB));
  room.push_back(grant(room_wide<dr::RetrieveAuditLogPermission>(), MEMBERS));
  if (!own_environments) {
    run_and_read(room, validation::shared::get_validation_env_report_id(), MEMBERS);
  }
  add_permissions(std::move(room));

  // Turning on advertiser download widens development computes from PUB alone to A, PUB and G.
  const bool download = media::enable_advertiser_audience_download(features);
  add_permissions({grant(room_wide<dr::ExecuteDevelopmentComputePermission>(),
                         download ? A | PUB | G : PUB)});

  // With a data partner in the room, the partner supplies the audiences.
  const unsigned audiences_owner = media::enable_data_partner(features) ? D : A;
  // Exactly one role may edit the audiences and read their validation report: D with a data
  // partner, A without. The ingestion report is granted only to D, and only when the profile asks
  // for it, and it comes first in the block.
  Group audiences;
  if (audiences_owner == D && profile_.data_partner_reads_ingestion_report) {
    run_and_read(audiences, "ingest_audiences_report", D);
  }
  run_and_read(audiences, report("audiences"), audiences_owner);
  audiences.push_back(grant(edit("audiences"), audiences_owner));
  add_permissions(std::move(audiences));

  // Comes last, so these grants follow the blocks above in each role's list.
  add_audience_grants(*this);
}

}  // namespace tzr::audience_builder::v6
