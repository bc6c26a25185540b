/*
 * Turns role masks into permission entries and adds them to the compiler state in groups, which
 * the room's feature list switches on. The debug companions come from the container names recorded
 * in the state, so a container recorded after that call gets no grants from it. The audience
 * grants name their computations by literal ids, so renaming a node in a graph needs the same
 * change here.
 */
#include "tzr/audience_builder/grants.hpp"

#include <utility>

#include "tzr/media/features.hpp"
#include "tzr/media/permissions.hpp"

namespace tzr::audience_builder::grants {

namespace dr = proto::data_room;
namespace P = media::P;

// Spreads the mask over the six role booleans; a bit beyond those six is dropped silently. For
// example A | G is 1 | 8 = 9, which sets advertiser and agency and leaves the other four false.
media::PermissionEntry grant(dr::Permission permission, unsigned roles) {
  return media::PermissionEntry{.permission = std::move(permission),
                                .roles = {.advertiser = (roles & A) != 0,
                                          .publisher = (roles & PUB) != 0,
                                          .observer = (roles & O) != 0,
                                          .agency = (roles & G) != 0,
                                          .data_partner = (roles & D) != 0,
                                          .model_quality = (roles & M) != 0}};
}

void run_and_read(Group& group, const std::string& id, unsigned roles) {
  group.push_back(grant(P::execute_compute(id), roles));
  group.push_back(grant(P::retrieve_compute_result(id), roles));
}

// A container "x" gives the ids "x_log" and "x_timer_report", each with a run and a read entry, so
// four entries per container. With no container recorded, an empty group is still handed to the
// state.
void add_debug_companion_grants(media::CompilerState& state) {
  Group companions;
  for (const auto& name : state.container_node_names) {
    run_and_read(companions, name + "_log", MEMBERS);
    run_and_read(companions, name + "_timer_report", MEMBERS);
  }
  state.add_permissions(std::move(companions));
}

void add_audience_grants(media::CompilerState& state) {
  const media::Features features = state.feature_list();
  if (media::enable_insights(features)) {
    // The two masks differ in D: data partners may run the insights but not retrieve the result,
    // so run_and_read does not fit here.
    state.add_permissions({grant(P::execute_compute("compute_insights"), MEMBERS),
                           grant(P::retrieve_compute_result("compute_insights"), A | PUB | O | G)});
  }

  const bool lookalike = media::enable_lookalike_audiences(features);
  const bool download = media::enable_advertiser_audience_download(features);
  if (lookalike) {
    Group group;
    run_and_read(group, "run_create_audience_user_list_lal", A | G);
    run_and_read(group, "estimate_audience_size_for_publisher_lal", PUB);
    run_and_read(group, "estimate_audience_size_for_advertiser_lal", A | O | G);
    run_and_read(group, "get_audience_user_list_for_publisher_lal", PUB);
    run_and_read(group, "get_lookalike_audience_statistics_id", A | PUB | G);
    state.add_permissions(std::move(group));
    // The download feature grants nothing by itself; it only adds a further group inside a block
    // that another feature has opened.
    if (download) {
      Group lal_download;
      run_and_read(lal_download, "get_audience_user_list_for_advertiser_lal", A | G);
      state.add_permissions(std::move(lal_download));
    }
  }

  // Lookalike opens this block as well as its own. A room with just lookalike and download
  // therefore gets four groups, in this order: lookalike, its download, the audience block, the
  // list download.
  if (media::enable_remarketing(features) || lookalike ||
      media::enable_ruled_based_audiences(features)) {
    Group group;
    run_and_read(group, "get_audiences_for_publisher", PUB);
    run_and_read(group, "get_audience_user_list_for_publisher", PUB);
    run_and_read(group, "estimate_audience_size_for_publisher", PUB);
    // Split into two entries because D may run this computation but is left out of the read mask
    // on the next line.
    group.push_back(grant(P::execute_compute("get_audiences_for_advertiser"), A | O | G | D));
    group.push_back(grant(P::retrieve_compute_result("get_audiences_for_advertiser"), A | O | G));
    group.push_back(grant(P::leaf_crud("audiences.json"), A | G));
    run_and_read(group, "run_create_audience_user_list", A | G);
    run_and_read(group, "estimate_audience_size_for_advertiser", A | O | G);
    run_and_read(group, "get_data_attributes", A | G);
    state.add_permissions(std::move(group));
    if (download) {
      Group list_download;
      run_and_read(list_download, "get_audience_user_list_for_advertiser", A | G);
      state.add_permissions(std::move(list_download));
    }
  }

  if (media::enable_model_performance_evaluation(features)) {
    // In debug mode every participant may look at the model's quality too.
    const unsigned roles = media::enable_debug_mode(features) ? MEMBERS | M : M;
    // MEMBERS is 31 and M is 32, so the debug mask is 63, all six roles; otherwise the three kinds
    // of grant below go to M alone.
    Group group;
    run_and_read(group, "retrieve_model_quality_report", roles);
    group.push_back(grant(room_wide<dr::RetrieveDataRoomPermission>(), roles));
    group.push_back(grant(room_wide<dr::RetrievePublishedDatasetsPermission>(), roles));
    state.add_permissions(std::move(group));
  }
}

}  // namespace tzr::audience_builder::grants
