// The container nodes that run the room's Python scripts, and the builders of
// the nodes that come with a fixed script and mount list.

#include <algorithm>
#include <string>
#include <utility>

#include "tzr/assets/assets.hpp"
#include "tzr/media_insights/v5/compiler.hpp"

namespace tzr::media_insights::v5 {

namespace dr = proto::data_room;
namespace container = proto::workers::container;

namespace {

// Every script unpacks the package and reads the script configuration.
void append_package_and_configuration(std::vector<MountPoint>& mounts) {
  // These go behind the mounts a caller has already listed, so the script stays in first place.
  mounts.push_back(package_mount());
  mounts.push_back(configuration_mount());
}

// Builds the element shared by the script containers and the report node. The image is encoded
// into the worker configuration, while the dependencies are also listed on the node itself, so the
// two have to be kept in step by the caller.
dr::ConfigurationElement container_element(std::string id, container::StaticImage image,
                                           std::vector<std::string> dependencies,
                                           std::uint32_t protocol, std::string attestation_id,
                                           std::optional<dr::RateLimitingConfig> rate_limiting) {
  const container::ContainerWorkerConfiguration configuration{.static_image = std::move(image)};
  // The id is used twice: copied here, then moved into node_name. Members of a braced initialiser
  // are evaluated in order, so the copy is made before the move.
  return dr::ConfigurationElement{
      .id = id,
      .element = dr::ComputeNode{
          .node_name = std::move(id),
          .rate_limiting = std::move(rate_limiting),
          .node = dr::ComputeNodeBranch{
              .config = container::encode_container_worker_configuration(configuration),
              .dependencies = std::move(dependencies),
              .output_format = dr::ComputeNodeFormat::Zip,
              .protocol = dr::ComputeNodeProtocol{.version = protocol},
              .attestation_specification_id = std::move(attestation_id)}}};
}

}  // namespace

// Takes the node by value and moves its parts into the element. It derives the dependency list
// from the mounts, so a caller cannot mount something and forget to depend on it.
void MediaInsightsCompilerV5::add_container_node(ContainerNode node) {
  // Copied now, because the name itself is moved into the element at the end.
  container_node_names.push_back(node.name);

  std::vector<std::string> dependencies;
  dependencies.reserve(node.mount_points.size() + node.extra_dependencies.size());
  // Copied, not moved, since the mount points still go into the image below. The validated
  // "ingest_audiences" has four mounts and one extra, which makes five dependencies.
  for (const auto& mount : node.mount_points) dependencies.push_back(mount.dependency);
  for (auto& extra : node.extra_dependencies) dependencies.push_back(std::move(extra));

  // One switch drives both log settings, so a room without debug mode logs neither on error nor on
  // success.
  const bool debug = has_feature("ENABLE_DEBUG_MODE");
  container::StaticImage image{.command = {"python3", std::move(node.script_path)},
                               .mount_points = std::move(node.mount_points),
                               .output_path = "/output",
                               .enable_logs_on_error = debug,
                               .enable_logs_on_success = debug};
  // A node that asks for standard memory leaves both fields at the image's defaults. The minimum
  // is 2 to the power of 31, one more than a signed 32-bit integer can hold, hence the suffix.
  if (!node.standard_memory) {
    image.minimum_container_memory_size = 2147483648ULL;
    image.extra_chunk_cache_size_to_available_memory_ratio = 1.0F;
  }
  std::optional<dr::RateLimitingConfig> rate_limiting;
  // Wrapped only when the node has a method; otherwise the element's rate limiting stays empty.
  if (node.rate_limiting) rate_limiting = dr::RateLimitingConfig{.method = *node.rate_limiting};

  elements.push_back(container_element(std::move(node.name), std::move(image),
                                       std::move(dependencies), python_worker_protocol,
                                       python_attestation_id, std::move(rate_limiting)));
}

// For "ingest_audiences" with dataset "audiences" and validated true, the container mounts
// "ingest_audiences_script" as "ingest.py" and "audiences_validation" as "audiences". The script
// therefore opens the same path whether or not the data was validated.
void MediaInsightsCompilerV5::add_ingestion_node(std::string_view name, std::string_view script,
                                                 std::string_view dataset, bool validated) {
  // Ingestion scripts end in "_script", without the ".py" that add_run_script appends for
  // computations.
  const std::string script_node = std::string(name) + "_script";
  add_static_node(script_node, script);

  // A validated dataset is read from its validation node's output, under the
  // same path as the raw leaf would be.
  std::vector<MountPoint> mounts{
      {.path = "ingest.py", .dependency = script_node},
      {.path = std::string(dataset),
       .dependency = validated ? std::string(dataset) + "_validation" : std::string(dataset)}};
  append_package_and_configuration(mounts);
  std::vector<std::string> extra;
  // The check is a dependency without a mount: the script gets no file from it, but the ingestion
  // now depends on the check node as well as on the validated data.
  if (validated) extra.push_back(std::string(dataset) + "_validation_check");

  add_container_node(ContainerNode{.mount_points = std::move(mounts),
                                   .extra_dependencies = std::move(extra),
                                   .name = std::string(name),
                                   .script_path = "/input/ingest.py"});
}

// Reads the ingested audiences alongside the matching dataset, so "ingest_audiences" has to be in
// the room too. The matching data comes from its leaf, with no validation node in between.
void MediaInsightsCompilerV5::add_ingest_matching_node() {
  add_static_node("ingest_matching_script", assets::get("media_insights/v5/ingest_matching.py"));
  std::vector<MountPoint> mounts{{.path = "ingest.py", .dependency = "ingest_matching_script"},
                                 mount_node("ingest_audiences"),
                                 mount_node("matching")};
  append_package_and_configuration(mounts);
  add_container_node(ContainerNode{.mount_points = std::move(mounts),
                                   .name = "ingest_matching",
                                   .script_path = "/input/ingest.py"});
}

void MediaInsightsCompilerV5::add_report_node() {
  // Copies the ingestion report out of "ingest_audiences"; it always keeps its
  // logs and gets no debug companions.
  container::StaticImage image{
      .command = {"cp", "/input/upstream/report.json", "/output/report.json"},
      .mount_points = {{.path = "upstream", .dependency = "ingest_audiences"}},
      .output_path = "/output",
      .enable_logs_on_error = true,
      .enable_logs_on_success = true};
  // Goes straight to the element list, which is why the name is not recorded and the debug switch
  // has no say. The dependency is written by hand here and must name the same node as the mount
  // above.
  elements.push_back(container_element("ingest_audiences_report", std::move(image),
                                       {"ingest_audiences"}, python_worker_protocol,
                                       python_attestation_id, std::nullopt));
}

// The id must stay equal to the dependency add_run_container puts on its first mount; both spell
// out the suffix separately.
void MediaInsightsCompilerV5::add_run_script(std::string_view name, std::string_view script) {
  add_static_node(std::string(name) + "_script.py", script);
}

void MediaInsightsCompilerV5::add_run_container(std::string_view name,
                                                std::vector<MountPoint> mounts) {
  // The publisher's view is the one script mounted under another name.
  const bool is_view = name == "get_audiences_for_publisher";
  // Put in front of the caller's inputs. For "overlap_basic" the mount is "run.py" from
  // "overlap_basic_script.py", and the file name has to agree with the script_path given below.
  mounts.insert(mounts.begin(), MountPoint{.path = is_view ? "view.py" : "run.py",
                                           .dependency = std::string(name) + "_script.py"});
  add_container_node(ContainerNode{.mount_points = std::move(mounts),
                                   .name = std::string(name),
                                   .script_path = is_view ? "/input/view.py" : "/input/run.py"});
}

void MediaInsightsCompilerV5::add_computation(std::string_view name, std::string_view script,
                                              std::vector<MountPoint> mounts) {
  // The name is passed unchanged to both calls, which is what makes the container find its script.
  add_run_script(name, script);
  add_run_container(name, std::move(mounts));
}

// Mounts "score_users" without a condition, so it is meant for rooms that have the lookalike
// scores.
void MediaInsightsCompilerV5::add_persist_lookalike_audience_users_node() {
  add_computation("persist_lookalike_audience_users",
                  assets::get("media_insights/v5/persist_lookalike_audience_users.py"),
                  {mount_node("activated_audiences.json"), mount_node("score_users"),
                   package_mount(), configuration_mount()});
}

// Compares nothing itself: it only mounts the outputs of the two scoring nodes for the script, and
// both must be in the room.
void MediaInsightsCompilerV5::add_retrieve_model_quality_report() {
  add_computation("retrieve_model_quality_report",
                  assets::get("media_insights/v5/retrieve_model_quality_report.py"),
                  {mount_node("score_users"), mount_node("score_users_for_model_evaluation"),
                   package_mount(), configuration_mount()});
}

// A required parameter, so a run of a node that depends on it has to supply the audience; there is
// no default to fall back on.
void MediaInsightsCompilerV5::add_requested_audience_parameter() {
  elements.push_back(dr::ConfigurationElement{
      .id = "requested_audience.json",
      .element = dr::ComputeNode{.node_name = "requested_audience.json",
                                 .node = dr::ComputeNodeParameter{.is_required = true}}});
}

// Adds the script, the parameter and then the container. The mount list starts with the nodes
// needed in each case and grows with the features, since a mount becomes a dependency and must
// name a node the room has.
void MediaInsightsCompilerV5::add_get_audience_user_list_for_advertiser_node() {
  const std::string_view name = "get_audience_user_list_for_advertiser";
  add_run_script(name, assets::get("media_insights/v5/get_audience_user_list_for_advertiser.py"));
  add_requested_audience_parameter();
  std::vector<MountPoint> mounts{mount_node("get_audiences_for_advertiser"),
                                 mount_node("requested_audience.json"), package_mount(),
                                 configuration_mount(), mount_node("ingest_matching")};
  if (has_feature("ENABLE_LOOKALIKE")) {
    mounts.push_back(mount_node("persist_lookalike_audience_users"));
  }
  // Either feature is enough for the overlap, and with both on it is still mounted once.
  if (has_feature("ENABLE_RETARGETING") || has_feature("ENABLE_EXCLUSION_TARGETING")) {
    mounts.push_back(mount_node("overlap_basic"));
  }
  add_run_container(name, std::move(mounts));
}

}  // namespace tzr::media_insights::v5
