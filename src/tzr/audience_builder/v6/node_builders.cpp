// The container node of every computation, and the node builders with their
// run scripts and mounts.

#include <string>
#include <utility>
#include <vector>

#include "tzr/media/nodes.hpp"
#include "tzr/audience_builder/v6/compiler.hpp"
#include "tzr/core/error.hpp"
#include "tzr/proto/workers/container.hpp"
#include "tzr/validation/env/python_env.hpp"

namespace tzr::audience_builder::v6 {

namespace dr = proto::data_room;
namespace container = proto::workers::container;

// Asset keys of the scripts, one per computation, except that run_create_audience_user_list serves
// both the plain and the lookalike node. The builders below go through scripts() instead of naming
// this table, so they hold only node names and mounts.
const RunScripts kRunScripts{
    .ingest_embeddings = "audience_builder/v6/ingest_embeddings.py",
    .compute_relevant_users = "audience_builder/v6/compute_relevant_users.py",
    .compute_overlap = "audience_builder/v6/compute_overlap.py",
    .compute_overlap_statistics = "audience_builder/v6/compute_overlap_statistics.py",
    .get_data_attributes = "audience_builder/v6/get_data_attributes.py",
    .prepare_user_data = "audience_builder/v6/prepare_user_data.py",
    .compute_insights = "audience_builder/v6/compute_insights.py",
    .create_audience_user_list = "audience_builder/v6/create_audience_user_list.py",
    .create_audience_user_list_lal = "audience_builder/v6/create_audience_user_list_lal.py",
    .run_create_audience_user_list = "audience_builder/v6/run_create_audience_user_list.py",
    .score_users = "audience_builder/v6/score_users.py",
    .score_users_for_model_evaluation = "audience_builder/v6/score_users_for_model_evaluation.py",
    .retrieve_model_quality_report = "audience_builder/v6/retrieve_model_quality_report.py",
    .estimate_audience_size_for_advertiser =
        "audience_builder/v6/estimate_audience_size_for_advertiser.py",
    .estimate_audience_size_for_advertiser_lal =
        "audience_builder/v6/estimate_audience_size_for_advertiser_lal.py",
    .estimate_audience_size_for_publisher =
        "audience_builder/v6/estimate_audience_size_for_publisher.py",
    .estimate_audience_size_for_publisher_lal =
        "audience_builder/v6/estimate_audience_size_for_publisher_lal.py",
    .get_lookalike_audience_statistics_id =
        "audience_builder/v6/get_lookalike_audience_statistics_id.py",
    .get_audience_user_list_for_publisher =
        "audience_builder/v6/get_audience_user_list_for_publisher.py",
    .get_audience_user_list_for_advertiser =
        "audience_builder/v6/get_audience_user_list_for_advertiser.py",
    .get_audience_user_list_for_publisher_lal =
        "audience_builder/v6/get_audience_user_list_for_publisher_lal.py",
    .get_audience_user_list_for_advertiser_lal =
        "audience_builder/v6/get_audience_user_list_for_advertiser_lal.py",
    .get_audiences_for_advertiser = "audience_builder/v6/get_audiences_for_advertiser.py",
    .get_audiences_for_publisher = "audience_builder/v6/get_audiences_for_publisher.py",
};

namespace {

MountPoint mount(std::string path, std::string node) {
  return {.path = std::move(path), .dependency = std::move(node)};
}
// A node's output under the node's own id.
MountPoint mount_node(std::string id) {
  // The path is copied before the id is moved, since both members need the text: "score_users"
  // becomes both the mount path and the dependency.
  std::string path = id;
  return mount(std::move(path), std::move(id));
}
// Cannot use mount_node, because the file name carries an archive extension that the node name
// lacks.
MountPoint package_mount() { return mount("vx_media_dcr.tar.gz", "vx_media_dcr"); }
MountPoint config_mount() { return mount_node("config.json"); }
// The validated datasets, mounted under the name of their ingestion.
MountPoint matching_mount() { return mount("ingest_matching", "matching_validation"); }
MountPoint segments_mount() { return mount("ingest_segments", "segments_validation"); }
MountPoint demographics_mount() { return mount("ingest_demographics", "demographics_validation"); }

// The last plain component of a script path: trailing separators and "."
// components do not count; nothing, or "..", names no file.
std::string script_file_name(std::string_view path) {
  // Remembers the latest component that counts, so a trailing separator cannot erase it:
  // "/input/./run.py/" still gives run.py.
  std::string_view last;
  std::size_t start = 0;
  // start may equal the size, as after a trailing separator; substr accepts that position and
  // yields an empty component, which is skipped. The next step puts start past the end and stops
  // the loop, so substr is not called out of range.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view component = path.substr(start, end - start);
    if (!component.empty() && component != ".") last = component;
    start = end + 1;
  }
  // Reached with an empty last for "", "/" or ".". A ".." counts only when it is the final
  // component: "a/.." throws, while "../a" gives a.
  if (last.empty() || last == "..") throw CompileError("Unable to get file name");
  return std::string(last);
}

}  // namespace

// Every computation of this builder set ends here. The order of steps matters because the parts of
// node are moved out one after another: the mounts must be complete before the dependencies are
// gathered, the dependencies gathered before the mounts go into the configuration, and the name is
// given up last.
void AbMediaCompilerV6::add_container_node(ContainerNode node) {
  validation::env::add_python_env_activation(node.name, elements, driver_attestation_id,
                                             driver_worker_protocol);
  const std::string file_name = script_file_name(node.script_path);
  std::vector<MountPoint> environment_mounts;
  // environment_mounts goes in empty and is filled by the call with what the command needs
  // mounted. Those mounts are added behind the node's own, so they become dependencies too.
  std::vector<std::string> command =
      validation::env::get_python_command(PYTHON_ENV_ID, node.name, file_name, environment_mounts);
  for (auto& m : environment_mounts) node.mount_points.push_back(std::move(m));
  // Copied, not moved, as the name is still needed for the branch node at the end.
  container_node_names.push_back(node.name);

  // One dependency per mount, in mount order. Deriving the list from the mounts means a
  // computation cannot read a node it does not depend on; a new input needs only a new mount.
  std::vector<std::string> dependencies;
  dependencies.reserve(node.mount_points.size());
  for (const auto& m : node.mount_points) dependencies.push_back(m.dependency);

  // One feature switches both kinds of log, so outside debug mode a failing computation has no
  // logs enabled either.
  const bool debug = media::enable_debug_mode(feature_list());
  const container::ContainerWorkerConfiguration configuration{
      .static_image = container::StaticImage{.command = std::move(command),
                                             .mount_points = std::move(node.mount_points),
                                             .output_path = "/output",
                                             .enable_logs_on_error = debug,
                                             .enable_logs_on_success = debug}};
  add_branch_node(std::move(node.name),
                  container::encode_container_worker_configuration(configuration),
                  std::move(dependencies), dr::ComputeNodeFormat::Zip, media::Enclave::Python);
}

// Turns a script asset into two nodes: a static text node with the script's content and the
// container node that runs it. For ingest_embeddings, with "ingest.py" and "_script", the text
// node is ingest_embeddings_script, mounted as ingest.py and run as /input/ingest.py. Mount and
// run path both come from script_file, so they cannot disagree. Callers that leave out the last
// two arguments take the declared defaults.
void AbMediaCompilerV6::add_computation(std::string name, assets::AssetKey script,
                                        std::vector<MountPoint> inputs,
                                        std::string_view script_file,
                                        std::string_view script_node_suffix) {
  const std::string_view content = assets::get(script);
  // Built while name is still whole, since name is moved into the container node below. The suffix
  // keeps the two node names apart.
  std::string script_node = name + std::string(script_node_suffix);
  media::add_static_text_node(*this, script_node, content);
  // The script goes ahead of the caller's inputs and is therefore the first dependency.
  // script_node can be moved here because the text node has already been added under it.
  inputs.insert(inputs.begin(), mount(std::string(script_file), std::move(script_node)));
  add_container_node(ContainerNode{.name = std::move(name),
                                   .script_path = "/input/" + std::string(script_file),
                                   .mount_points = std::move(inputs)});
}

// Preparation and insights ---------------------------------------------------------

void AbMediaCompilerV6::add_ingestion_node() {
  // The embeddings come validated from their data lab: the room cannot know
  // how many embedding columns they have.
  add_computation("ingest_embeddings", scripts().ingest_embeddings,
                  {mount_node("embeddings"), package_mount(), config_mount()}, "ingest.py",
                  "_script");
}

// Joins the validated datasets, the ingested embeddings, the relevant users and the overlap. Both
// scoring computations mount the result, so a change to its output reaches lookalike audiences and
// model evaluation alike.
void AbMediaCompilerV6::add_prepare_user_data_node() {
  add_computation("prepare_user_data", scripts().prepare_user_data,
                  {demographics_mount(), segments_mount(), mount_node("ingest_embeddings"),
                   mount_node("compute_relevant_users"), matching_mount(),
                   mount_node("compute_overlap"), package_mount(), config_mount()});
}

// Has the inputs of prepare_user_data except the embeddings, so insights do not wait for the
// embeddings ingestion.
void AbMediaCompilerV6::add_compute_insights_node() {
  add_computation("compute_insights", scripts().compute_insights,
                  {mount_node("compute_relevant_users"), mount_node("compute_overlap"),
                   matching_mount(), demographics_mount(), segments_mount(), package_mount(),
                   config_mount()});
}

// Audience user lists ----------------------------------------------------------------

void AbMediaCompilerV6::add_create_audience_user_list_node() {
  // The base of the audience chain. Its output goes to the scoring, the size estimates and the
  // retrieval nodes, and through score_users into the lookalike list. The audience asked for comes
  // from generate_audience.json, so whatever mounts this node depends on that file as well.
  add_computation("create_audience_user_list", scripts().create_audience_user_list,
                  {mount_node("compute_overlap"), matching_mount(), demographics_mount(),
                   segments_mount(), mount_node("ingest_embeddings"), package_mount(),
                   mount_node("generate_audience.json"), mount_node("compute_relevant_users"),
                   config_mount()});
}

// The second stage for lookalikes: create_audience_user_list feeds score_users, which feeds this
// node. Matching data and embeddings are not mounted here, as they have already entered through
// the earlier stages. The lookalike request has its own file, lal_audience.json, while
// generate_audience.json still counts through the scores.
void AbMediaCompilerV6::add_create_audience_user_list_lal_node() {
  add_computation("create_audience_user_list_lal",
                  scripts().create_audience_user_list_lal,
                  {mount_node("score_users"), demographics_mount(), segments_mount(),
                   mount_node("lal_audience.json"), mount_node("compute_relevant_users"),
                   mount_node("compute_overlap"), package_mount(), config_mount()});
}

// Mounts nothing but the list computation, with neither package nor configuration, so its script
// has only that output to work from.
void AbMediaCompilerV6::add_run_create_audience_user_list_node() {
  add_computation("run_create_audience_user_list",
                  scripts().run_create_audience_user_list,
                  {mount_node("create_audience_user_list")});
}

// Uses the same script as the plain variant; only the node name and the mounted list differ. A
// change to the script therefore affects both nodes.
void AbMediaCompilerV6::add_run_create_audience_user_list_lal_node() {
  add_computation("run_create_audience_user_list_lal",
                  scripts().run_create_audience_user_list,
                  {mount_node("create_audience_user_list_lal")});
}

// Scoring and model quality ----------------------------------------------------------

void AbMediaCompilerV6::add_score_users_node() {
  // Needs both the audience list and the prepared user data, which makes it the point where the
  // two branches meet. The lookalike list and the lookalike statistics are built on its output.
  add_computation("score_users", scripts().score_users,
                  {mount_node("create_audience_user_list"), mount_node("prepare_user_data"),
                   package_mount(), config_mount()});
}

// Takes the overlap where score_users takes an audience list, so it does not hang on
// create_audience_user_list. It also goes without config.json, which its script therefore cannot
// read.
void AbMediaCompilerV6::add_score_users_for_model_evaluation() {
  add_computation("score_users_for_model_evaluation",
                  scripts().score_users_for_model_evaluation,
                  {mount_node("compute_overlap"), mount_node("prepare_user_data"), package_mount()});
}

// Closes the evaluation branch: prepared data, evaluation scores, then this report. It sees only
// the scores and the package.
void AbMediaCompilerV6::add_retrieve_model_quality_report() {
  add_computation("retrieve_model_quality_report",
                  scripts().retrieve_model_quality_report,
                  {mount_node("score_users_for_model_evaluation"), package_mount()});
}

// Audience sizes and lookalike statistics --------------------------------------------

void AbMediaCompilerV6::add_compute_estimate_audience_size_for_advertiser() {
  // Mounts both the list of audiences and the single request in generate_audience.json beside the
  // finished user list. The publisher's node has the same inputs, so any difference in the result
  // comes from the script.
  add_computation("estimate_audience_size_for_advertiser",
                  scripts().estimate_audience_size_for_advertiser,
                  {mount_node("create_audience_user_list"), mount_node("audiences.json"),
                   mount_node("generate_audience.json"), package_mount(), config_mount()});
}

// The plain estimate with two inputs exchanged: the lookalike list for the plain one, and
// lal_audience.json for generate_audience.json. They have to change together, because the list was
// built from that request file.
void AbMediaCompilerV6::add_compute_estimate_audience_size_for_advertiser_lal() {
  add_computation("estimate_audience_size_for_advertiser_lal",
                  scripts().estimate_audience_size_for_advertiser_lal,
                  {mount_node("create_audience_user_list_lal"), mount_node("audiences.json"),
                   mount_node("lal_audience.json"), package_mount(), config_mount()});
}

// Keep these mounts equal to the advertiser's estimate unless the scripts' needs part ways.
void AbMediaCompilerV6::add_compute_estimate_audience_size_for_publisher() {
  add_computation("estimate_audience_size_for_publisher",
                  scripts().estimate_audience_size_for_publisher,
                  {mount_node("create_audience_user_list"), mount_node("audiences.json"),
                   mount_node("generate_audience.json"), package_mount(), config_mount()});
}

// Same pairing of list and request file as the advertiser's lookalike estimate.
void AbMediaCompilerV6::add_compute_estimate_audience_size_for_publisher_lal() {
  add_computation("estimate_audience_size_for_publisher_lal",
                  scripts().estimate_audience_size_for_publisher_lal,
                  {mount_node("create_audience_user_list_lal"), mount_node("audiences.json"),
                   mount_node("lal_audience.json"), package_mount(), config_mount()});
}

// Reads the scores directly and not the lookalike list, so it goes with generate_audience.json,
// the request behind those scores, and does not depend on lal_audience.json.
void AbMediaCompilerV6::add_compute_lookalike_audience_statistics() {
  add_computation("get_lookalike_audience_statistics_id",
                  scripts().get_lookalike_audience_statistics_id,
                  {mount_node("score_users"), mount_node("generate_audience.json"),
                   package_mount(), config_mount()});
}

// Audience user list retrieval -------------------------------------------------------

void AbMediaCompilerV6::add_get_audience_user_list_node() {
  // Works from the same files as the size estimates, but in a different mount order, which also
  // sets the order of the dependencies.
  add_computation("get_audience_user_list_for_publisher",
                  scripts().get_audience_user_list_for_publisher,
                  {mount_node("generate_audience.json"), mount_node("audiences.json"),
                   mount_node("create_audience_user_list"), package_mount(), config_mount()});
}

// Has the publisher's mounts in the publisher's order; only the script decides what each side
// receives.
void AbMediaCompilerV6::add_get_audience_user_list_for_advertiser_node() {
  add_computation("get_audience_user_list_for_advertiser",
                  scripts().get_audience_user_list_for_advertiser,
                  {mount_node("generate_audience.json"), mount_node("audiences.json"),
                   mount_node("create_audience_user_list"), package_mount(), config_mount()});
}

namespace {
// The lookalike lists also mount the overlap when the room has audiences of
// its own (remarketing or rule-based) that a lookalike payload may point to.
std::vector<MountPoint> lookalike_list_mounts(media::Features features) {
  // The five inputs present in every room. generate_audience.json is not among them, since the
  // lookalike list already carries its effect.
  std::vector<MountPoint> mounts{mount_node("audiences.json"), mount_node("lal_audience.json"),
                                 mount_node("create_audience_user_list_lal"), package_mount(),
                                 config_mount()};
  // Either feature is enough, and both together still add the overlap once. Appending it leaves
  // the first five mounts in place, so rooms without these features keep their order.
  if (media::enable_remarketing(features) || media::enable_ruled_based_audiences(features)) {
    mounts.push_back(mount_node("compute_overlap"));
  }
  return mounts;
}
}  // namespace

// Publisher and advertiser take their mounts from one helper, so the condition on the overlap
// cannot differ between them.
void AbMediaCompilerV6::add_get_audience_user_list_lal_node() {
  add_computation("get_audience_user_list_for_publisher_lal",
                  scripts().get_audience_user_list_for_publisher_lal,
                  lookalike_list_mounts(feature_list()));
}

// Reads the feature list anew, which gives the same mounts as for the publisher as long as the
// features do not change in between.
void AbMediaCompilerV6::add_get_audience_user_list_for_advertiser_lal_node() {
  add_computation("get_audience_user_list_for_advertiser_lal",
                  scripts().get_audience_user_list_for_advertiser_lal,
                  lookalike_list_mounts(feature_list()));
}

// Audiences views --------------------------------------------------------------------

void AbMediaCompilerV6::add_get_audiences_nodes() {
  // The overlap is mounted here whatever the features are, unlike in the lookalike lists, so this
  // view always waits for compute_overlap.
  add_computation("get_audiences_for_advertiser",
                  scripts().get_audiences_for_advertiser,
                  {mount_node("audiences.json"), mount_node("compute_overlap"), config_mount(),
                   package_mount()});
  // Needs no overlap, so it can run without that computation. Its script is mounted as view.py and
  // run as /input/view.py, while the script node keeps the default suffix.
  add_computation("get_audiences_for_publisher", scripts().get_audiences_for_publisher,
                  {mount_node("audiences.json"), config_mount(), package_mount()}, "view.py");
}

}  // namespace tzr::audience_builder::v6
