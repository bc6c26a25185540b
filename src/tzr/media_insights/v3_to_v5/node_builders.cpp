// The container nodes that run the room's Python scripts, and the builders of
// the nodes that come with a fixed script and mount list.

#include <algorithm>
#include <string>
#include <utility>

#include "tzr/assets/assets.hpp"
#include "tzr/media/feature_names.hpp"
#include "tzr/media_insights/v3_to_v5/compiler.hpp"

namespace tzr::media_insights::v3_to_v5 {

// The path by which the run scripts' containers enter the room. It takes the parts by const
// reference and changes a copy, so the caller's value is left as it was.
void MediaInsightsCompiler::add_container_node(const ContainerParts& node) {
  // The name list is how the debug companions find their containers. A builder that skips this
  // step makes a node without companions.
  container_node_names.emplace_back(node.name);
  ContainerParts with_logs = node;
  // Overwrites whatever the caller put in enable_logs: the debug feature alone decides.
  with_logs.enable_logs = has_feature(media::kEnableDebugMode);
  media::add_container_node(*this, with_logs);
}

// Calls the shared builder directly and not through add_container_node, so it has to record the
// name and set the logging switch itself.
void MediaInsightsCompiler::add_ingestion_node(std::string_view name, assets::AssetKey script,
                                               std::string_view dataset, bool validated) {
  container_node_names.emplace_back(name);
  media::add_ingestion_node(*this, name, assets::get(script), dataset, validated,
                            {.standard_memory = standard_memory(),
                             .enable_logs = has_feature(media::kEnableDebugMode)});
}

// Bypasses add_container_node as well, hence the same two steps by hand.
void MediaInsightsCompiler::add_ingest_matching_node() {
  container_node_names.emplace_back("ingest_matching");
  media::add_ingest_matching_node(*this, assets::get(profile->scripts.ingest_matching),
                                  {.standard_memory = standard_memory(),
                                   .enable_logs = has_feature(media::kEnableDebugMode)});
}

// Unlike its neighbours it records no name, so the report node gets no debug companions.
void MediaInsightsCompiler::add_report_node() { media::add_report_node(*this); }

namespace {

// The static node of computation N's run script: N + "_script.py".
std::string run_script_id(std::string_view name) {
  // Reserving the exact length means one allocation at most: "overlap_basic" has 13 characters and
  // the suffix 10, so the id takes 23.
  constexpr std::string_view suffix = "_script.py";
  std::string id;
  id.reserve(name.size() + suffix.size());
  id.append(name).append(suffix);
  return id;
}

}  // namespace

// The id comes from run_script_id, as does the one add_run_container mounts; that shared helper is
// what ties a container to its script.
void MediaInsightsCompiler::add_run_script(std::string_view name, assets::AssetKey script) {
  add_static_node(run_script_id(name), assets::get(script));
}

void MediaInsightsCompiler::add_run_container(std::string_view name, const MountViews& inputs,
                                              bool standard_memory) {
  // The publisher's view is the one script mounted under another name.
  const bool is_view = name == "get_audiences_for_publisher";
  // Kept in a named local so that the text is still there when the mounts that refer to it are
  // handed over below.
  const std::string script_node = run_script_id(name);
  // The script comes first, then the inputs.
  MountViews mounts{{.path = is_view ? "view.py" : "run.py", .dependency = script_node}};
  // The inputs keep the caller's order behind the script: for "compute_overlap_statistics" that is
  // "run.py", "overlap_basic", the package, then the configuration.
  for (const media::MountView& input : inputs.view()) mounts.push_back(input);
  add_container_node(ContainerParts{.name = name,
                                    .script_path = is_view ? "/input/view.py" : "/input/run.py",
                                    .mounts = mounts.view(),
                                    .standard_memory = standard_memory});
}

// For the usual case, where nothing has to come between script and container. Callers that need a
// node in between use the two halves themselves.
void MediaInsightsCompiler::add_computation(std::string_view name, assets::AssetKey script,
                                            const MountViews& inputs, bool standard_memory) {
  add_run_script(name, script);
  add_run_container(name, inputs, standard_memory);
}

// Needs "score_users", so it may be called only for a room with lookalike on.
void MediaInsightsCompiler::add_persist_lookalike_audience_users_node() {
  add_computation("persist_lookalike_audience_users",
                  profile->scripts.persist_lookalike_audience_users,
                  {node_mount("activated_audiences.json"), node_mount("score_users"),
                   kPackageMount, kConfigurationMount});
}

// Both scoring nodes must be in the room; enable_model_performance_evaluation ensures this by
// requiring lookalike.
void MediaInsightsCompiler::add_retrieve_model_quality_report() {
  add_computation("retrieve_model_quality_report",
                  profile->scripts.retrieve_model_quality_report,
                  {node_mount("score_users"), node_mount("score_users_for_model_evaluation"),
                   kPackageMount, kConfigurationMount});
}

void MediaInsightsCompiler::add_requested_audience_parameter() {
  media::add_parameter_node(*this, "requested_audience.json");
}

// Starts from the advertiser's own audience list, where "get_audience_user_list" mounts the
// activated audiences directly. It relies on "get_audiences_for_advertiser" being in the room,
// which the calling block in add_computations sees to.
void MediaInsightsCompiler::add_get_audience_user_list_for_advertiser_node() {
  const std::string_view name = "get_audience_user_list_for_advertiser";
  add_run_script(name, profile->scripts.get_audience_user_list_for_advertiser);
  add_requested_audience_parameter();
  MountViews mounts{node_mount("get_audiences_for_advertiser"),
                    node_mount("requested_audience.json"), kPackageMount, kConfigurationMount,
                    node_mount("ingest_matching")};
  if (has_feature(media::kEnableLookalike)) {
    mounts.push_back(node_mount("persist_lookalike_audience_users"));
  }
  // The same condition as uses_overlap in add_computations, so both user list containers get the
  // overlap in the same rooms.
  if (has_feature(media::kEnableRetargeting) || has_feature(media::kEnableExclusionTargeting)) {
    mounts.push_back(node_mount("overlap_basic"));
  }
  add_run_container(name, mounts);
}

}  // namespace tzr::media_insights::v3_to_v5
