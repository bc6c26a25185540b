// What each role of a v0 or v1 room may run, read and upload, granted group
// by group: the debug companions first (debug mode), then the room, the
// development computations, the audiences' owner, and the groups of the
// computations over audiences. A participant's permissions are its role's
// list in grant order, nothing merged.

#include <utility>

#include "tzr/audience_builder/grants.hpp"
#include "tzr/audience_builder/v0_to_v1/compiler.hpp"
#include "tzr/media/features.hpp"
#include "tzr/media/permissions.hpp"
#include "tzr/validation/shared/nodes.hpp"

namespace tzr::audience_builder::v0_to_v1 {

namespace dr = proto::data_room;
namespace P = media::P;
using namespace grants;  // NOLINT: the role flags read as the grant tables

void AbMediaCompiler::add_permission_groups() {
  const media::Features features = feature_list();

  Group room;
  room.push_back(grant(room_wide<dr::RetrieveDataRoomPermission>(), MEMBERS));
  room.push_back(grant(room_wide<dr::UpdateDataRoomStatusPermission>(), A | PUB | G));
  room.push_back(grant(room_wide<dr::RetrievePublishedDatasetsPermission>(), MEMBERS));
  run_and_read(room, "compute_overlap_statistics", MEMBERS);
  for (const char* leaf : {"matching", "segments", "demographics", "embeddings"}) {
    room.push_back(grant(P::leaf_crud(leaf), PUB));
  }
  room.push_back(grant(room_wide<dr::RetrieveAuditLogPermission>(), MEMBERS));
  add_permissions(std::move(room));

  add_permissions({grant(room_wide<dr::ExecuteDevelopmentComputePermission>(),
                         media::enable_advertiser_audience_download(features) ? A | PUB | G : PUB)});

  // With a data partner in the room, the partner supplies the audiences.
  const unsigned owner = media::enable_data_partner(features) ? D : A;
  Group audiences;
  run_and_read(audiences, "ingest_audiences_report", owner);
  run_and_read(audiences, validation::shared::get_validation_report_id("audiences"), owner);
  audiences.push_back(grant(P::leaf_crud("audiences"), owner));
  add_permissions(std::move(audiences));

  add_audience_grants(*this);
}

}  // namespace tzr::audience_builder::v0_to_v1
