// The node graph of lookalike compute v1, v2 and v3 rooms: the enclaves, the
// datasets with the audiences' validation, the ingestion, the script package
// and configuration, the computations and views, the model-quality report,
// the debug companions, the role grants and the authentication method,
// appended in this order.

#include <string>
#include <utility>

#include "tzr/core/error.hpp"
#include "tzr/json/codec.hpp"
#include "tzr/lookalike_media/compute/compiler.hpp"
#include "tzr/lookalike_media/grants.hpp"
#include "tzr/lookalike_media/room.hpp"
#include "tzr/media/permissions.hpp"
#include "tzr/media/room_output.hpp"
#include "tzr/media/script_configs.hpp"
#include "tzr/media/validation_configs.hpp"
#include "tzr/validation/v2/validation.hpp"

namespace tzr::lookalike_media::compute {

namespace dr = proto::data_room;
using media::configuration_mount;
using media::mount_node;
using media::MountPoint;
using media::package_mount;

using namespace grants;

namespace {

std::string_view text_of(assets::AssetKey key) { return assets::get(key); }

}  // namespace

// Builds the ids whose "_log" and "_timer_report" companions exist in a debug room.
// add_compute_nodes creates the companions from this list and add_role_permissions grants access
// from it, both with the same feature list, so an id added here gets its nodes and its grants
// together. An id must match the name of a node in the graph. The views and get_lookalike_audience
// are not listed, so they get no companions. The list holds 13 ids, or 14 with model evaluation.
std::vector<std::string> debug_list(media::Features features) {
  std::vector<std::string> ids{"compute_relevant_users",
                               "prepare_training_data",
                               "score_users",
                               "ingest_matching",
                               "ingest_audiences",
                               "ingest_demographics",
                               "ingest_embeddings",
                               "ingest_segments",
                               "overlap_basic",
                               "compute_audience_sizes",
                               "consentless_overlap_insights",
                               "modelled_audience_insights",
                               "create_activated_audiences"};
  // The report node is added under this same feature, so listing its id unconditionally would ask
  // for companions of a node that is not in the graph.
  if (enable_model_performance_evaluation(features)) {
    ids.emplace_back("retrieve_model_quality_report");
  }
  return ids;
}

// Passes validated on as true only for audiences, the one dataset that add_datasets follows with
// validation nodes. The ingestion runs without standard memory, the setting that a false light
// gives in add_run_container.
template <class Record>
void LookalikeMediaDcrComputeCompiler<Record>::add_ingestion_node(std::string_view name,
                                                                  std::string_view script,
                                                                  std::string_view dataset,
                                                                  bool validated) {
  media::add_ingestion_node(*this, name, script, dataset, validated,
                            {.standard_memory = false, .enable_logs = enable_logs()});
}

template <class Record>
void LookalikeMediaDcrComputeCompiler<Record>::add_ingest_matching_node() {
  media::add_ingest_matching_node(*this, text_of("lookalike_media/ingest_matching.py"),
                                  {.standard_memory = false, .enable_logs = enable_logs()});
}

template <class Record>
void LookalikeMediaDcrComputeCompiler<Record>::add_report_node() {
  media::add_report_node(*this);
}

// Adds only the container, not its script: a static node called name + "_script.py" has to be
// supplied by the caller. For name view_published_activated_audiences and script_file view.py, the
// node view_published_activated_audiences_script.py is mounted as view.py and the container runs
// /input/view.py. add_computation supplies the node itself; get_lookalike_audience does it by
// hand.
template <class Record>
void LookalikeMediaDcrComputeCompiler<Record>::add_run_container(std::string_view name,
                                                                 std::vector<MountPoint> mounts,
                                                                 bool light,
                                                                 std::string_view script_file) {
  // The script goes in front of the caller's mounts, so the order of the mount list is the script
  // first, then the inputs as the caller listed them. The mounted path and script_path below must
  // use the same script_file, or the container would start a file that is not there.
  mounts.insert(mounts.begin(), MountPoint{.path = std::string(script_file),
                                           .dependency = std::string(name) + "_script.py"});
  media::add_container_node(
      *this, media::ContainerNode{.mount_points = std::move(mounts),
                                  .name = std::string(name),
                                  .script_path = "/input/" + std::string(script_file),
                                  .standard_memory = light,
                                  .enable_logs = enable_logs()});
}

// Adds a script node and the container that runs it, in that order, so that the container refers
// to a node already appended. The name is used for both nodes, and other computations mount the
// result under it; renaming one means changing those mounts, the debug list and the grants too.
template <class Record>
void LookalikeMediaDcrComputeCompiler<Record>::add_computation(std::string_view name,
                                                               std::string_view script,
                                                               std::vector<MountPoint> mounts,
                                                               bool light,
                                                               std::string_view script_file) {
  media::add_static_text_node(*this, std::string(name) + "_script.py", script);
  add_run_container(name, std::move(mounts), light, script_file);
}

// Reads the output of score_users. The feature that switches this node on is tested in three
// places, here through add_compute_nodes, in debug_list and in add_role_permissions, and the three
// have to agree.
template <class Record>
void LookalikeMediaDcrComputeCompiler<Record>::add_retrieve_model_quality_report() {
  add_computation("retrieve_model_quality_report",
                  text_of("lookalike_media/retrieve_model_quality_report.py"),
                  {mount_node("score_users"), package_mount(), configuration_mount()}, true);
}

// Adds the insights and then a view over them. The insights come from a script the profile chooses
// and mount create_activated_audiences, so they sit at the end of the modelling chain. The view
// combines the insights with the activated_audiences.json leaf.
template <class Record>
void LookalikeMediaDcrComputeCompiler<Record>::add_modelled_audience_insight_nodes() {
  add_computation("modelled_audience_insights", text_of(profile->modelled_audience_insights),
                  {mount_node("create_activated_audiences"), mount_node("ingest_segments"),
                   mount_node("ingest_demographics"), mount_node("compute_relevant_users"),
                   package_mount(), configuration_mount()},
                  false);
  // The view only filters JSON: no package.
  add_computation("modelled_audience_insights_view",
                  text_of("lookalike_media/modelled_audience_insights_view.py"),
                  {mount_node("modelled_audience_insights"), mount_node("activated_audiences.json"),
                   configuration_mount()},
                  true);
}

// Adds two views that read the activated_audiences.json leaf directly, so they need no scoring
// run, and the audience sizes, which do depend on score_users.
template <class Record>
void LookalikeMediaDcrComputeCompiler<Record>::add_activated_audiences_nodes() {
  add_computation("view_activated_audiences",
                  text_of("lookalike_media/view_activated_audiences.py"),
                  {mount_node("activated_audiences.json"), configuration_mount()}, true);
  // The script is mounted as view.py here, while the node holding it keeps the name
  // view_published_activated_audiences_script.py.
  add_computation("view_published_activated_audiences",
                  text_of("lookalike_media/view_published_activated_audiences.py"),
                  {mount_node("activated_audiences.json"), configuration_mount()}, true, "view.py");
  add_computation("compute_audience_sizes", text_of("lookalike_media/compute_audience_sizes.py"),
                  {mount_node("score_users"), package_mount(), configuration_mount()}, true);
}

// Adds the six dataset leaves that the ingestion nodes and the audience computations refer to by
// name, and the validation nodes for audiences. It must run before the ingestion nodes are added.
template <class Record>
void LookalikeMediaDcrComputeCompiler<Record>::add_datasets() {
  // Hashed matching ids are validated as hashes whatever their source format.
  const FormatType matching_id_format =
      compute->hash_matching_id_with ? FormatType::HashSha256Hex : compute->matching_id_format;
  // Only the presence of hash_matching_id_with counts here, not which algorithm it names. Without
  // it, audiences are validated against the record's own matching_id_format.
  const auto audiences_config = media::advertiser_validation_config(matching_id_format);

  // Gives a rate limit only if both the argument and the publish rate-limiting feature allow it,
  // and an empty optional otherwise. Five leaves pass true and so follow the feature alone. For
  // activated_audiences.json the profile must agree as well: with the feature on, v1 limits that
  // leaf while v2 and v3 leave it without a limit.
  const auto window = [this](bool may_limit) {
    std::optional<dr::WindowRateLimitingConfig> config;
    if (may_limit && media::enable_rate_limiting_on_publish_dataset(feature_list())) {
      // Every limited leaf gets the same two numbers from the record; there is no setting per
      // dataset.
      config = dr::WindowRateLimitingConfig{
          .time_window_seconds = compute->rate_limit_publish_data_window_seconds,
          .num_max_executions = compute->rate_limit_publish_data_num_per_window};
    }
    return config;
  };
  media::add_dataset_leaf(*this, "audiences", true, window(true));
  // The validation nodes go in right after the leaf they check, and ingest_audiences, added later
  // with validated set, relies on them.
  validation::v2::add_nodes_for_validation(elements,
                                           validation_request("audiences", audiences_config));
  // The flag after the name lines up with consumer_requirements: true for matching and segments,
  // which a data lab must provide, and false for demographics and embeddings, which are optional
  // there.
  media::add_dataset_leaf(*this, "matching", true, window(true));
  media::add_dataset_leaf(*this, "segments", true, window(true));
  media::add_dataset_leaf(*this, "demographics", false, window(true));
  media::add_dataset_leaf(*this, "embeddings", false, window(true));
  // The ".json" is part of the node's name, and five computations mount it under exactly this
  // name. It is an input leaf, not the output of create_activated_audiences, which reads it.
  media::add_dataset_leaf(*this, "activated_audiences.json", false,
                          window(profile->rate_limit_activated_audiences));
}

// Writes the model-evaluation settings and the debug switch as JSON into a static node, so the
// settings are fixed in the room when it is compiled.
template <class Record>
void LookalikeMediaDcrComputeCompiler<Record>::add_script_configuration() {
  // The record's own debug switch goes to the scripts; it switches no node.
  const media::LookalikeMediaDataRoomConfigV1 configuration{
      .model_evaluation = compute->model_evaluation,
      .enable_debug_mode = compute->enable_debug_mode};
  std::string content;
  try {
    content = media::script_config_json(configuration);
  } catch (const json::Error& e) {
    // A failure to serialise the settings is turned into a compile error, so callers of the
    // compiler don't have to handle a JSON error from this step.
    throw e.to_compile_error();
  }
  media::add_static_text_node(*this, "lm_dcr_config.json", content);
}

// Adds two nodes for each id, the log first and the timer report second, so the 13 basic ids give
// 26 nodes. Both kinds depend on debug mode alone here; no separate timer feature is tested.
template <class Record>
void LookalikeMediaDcrComputeCompiler<Record>::add_debug_companions_of(
    const std::vector<std::string>& ids) {
  for (const auto& id : ids) {
    add_container_log_node(id);
    add_timer_report_node(id);
  }
}

// Collects the grants in a fixed order: debug companions, the permission table, the model-quality
// report, then the grants that depend on the audit-log and dev-computation features. Grants for
// optional nodes are tested against the same features that add the nodes, so that no grant names a
// node the room lacks.
template <class Record>
void LookalikeMediaDcrComputeCompiler<Record>::add_role_permissions() {
  const media::Features features = feature_list();
  if (enable_debug_mode(features)) {
    std::vector<media::PermissionEntry> companions;
    // Each id yields four grants, execute and retrieve for both the log and the timer report, all
    // of them to ALL_ROLES. The 13 basic ids give 52 entries, and 14 ids give 56.
    for (const auto& id : debug_list(features)) {
      companions.push_back(grant(media::P::execute_compute(id + "_log"), ALL_ROLES));
      companions.push_back(grant(media::P::retrieve_compute_result(id + "_log"), ALL_ROLES));
      companions.push_back(grant(media::P::execute_compute(id + "_timer_report"), ALL_ROLES));
      companions.push_back(
          grant(media::P::retrieve_compute_result(id + "_timer_report"), ALL_ROLES));
    }
    add_permissions(std::move(companions));
  }

  // The table's rows are granted whatever the features are, so a row for a node that exists only
  // under a feature does not belong in it.
  std::vector<media::PermissionEntry> table;
  for (const TableRow& row : kPermissionTable)
    table.push_back(grant(permission_of(row), row.roles));
  add_permissions(std::move(table));

  // The report's two grants stay out of the table because its node is added only under this
  // feature.
  if (enable_model_performance_evaluation(features)) {
    add_permissions(
        {grant(media::P::execute_compute("retrieve_model_quality_report"), ALL_ROLES),
         grant(media::P::retrieve_compute_result("retrieve_model_quality_report"), ALL_ROLES)});
  }
  // These two features change who may do what but add no node in this graph, so they are handed
  // over as plain switches.
  add_switched_grants(*this, enable_audit_log_retrieval(features),
                      enable_dev_computations(features));
}

// Appends the whole graph in dependency order: every node named in a computation's mount_node
// entries has been appended before it. The longest chain runs from embeddings through
// ingest_embeddings, compute_relevant_users, overlap_basic, prepare_training_data, score_users and
// create_activated_audiences to modelled_audience_insights. Moving a step means checking its
// mounts, and a result must be mounted under the name it was added with.
template <class Record>
void LookalikeMediaDcrComputeCompiler<Record>::add_compute_nodes() {
  // The two enclave specifications come first, under the ids driver_attestation_id and
  // python_attestation_id.
  media::add_attestation_specification(*this, compute->driver_enclave_specification,
                                       driver_attestation_id);
  media::add_attestation_specification(*this, compute->python_enclave_specification,
                                       python_attestation_id);
  add_datasets();

  add_ingestion_node("ingest_demographics", text_of("lookalike_media/ingest_demographics.py"),
                     "demographics", false);
  add_ingestion_node("ingest_segments", text_of("lookalike_media/ingest_segments.py"), "segments",
                     false);
  add_ingestion_node("ingest_embeddings", text_of("lookalike_media/ingest_embeddings.py"),
                     "embeddings", false);
  // This is the only ingestion that passes validated as true, to match the validation nodes that
  // add_datasets made for audiences.
  add_ingestion_node("ingest_audiences", text_of("lookalike_media/ingest_audiences.py"),
                     "audiences", true);
  add_ingest_matching_node();
  add_report_node();

  // The archive is chosen by the profile, so all computations of one room that mount the package
  // share the same version of it.
  media::add_static_text_node(*this, "vx_media_dcr", text_of(profile->package));
  add_script_configuration();

  add_computation("compute_relevant_users", text_of("lookalike_media/compute_relevant_users.py"),
                  {mount_node("ingest_embeddings"), mount_node("ingest_segments"), package_mount(),
                   configuration_mount()},
                  false);
  // The overlap needs the relevant users as well as the two ingested id sets, so it comes after
  // compute_relevant_users. Its result is an input of prepare_training_data.
  add_computation("overlap_basic", text_of("lookalike_media/overlap_basic.py"),
                  {mount_node("ingest_matching"), mount_node("ingest_audiences"),
                   mount_node("compute_relevant_users"), package_mount(), configuration_mount()},
                  false);
  add_computation("consentless_overlap_insights", text_of(profile->consentless_overlap_insights),
                  {mount_node("compute_relevant_users"), mount_node("ingest_audiences"),
                   mount_node("ingest_matching"), mount_node("ingest_demographics"),
                   mount_node("ingest_segments"), package_mount(), configuration_mount()},
                  false);
  add_computation("prepare_training_data", text_of("lookalike_media/prepare_training_data.py"),
                  {mount_node("ingest_demographics"), mount_node("ingest_segments"),
                   mount_node("ingest_embeddings"), mount_node("compute_relevant_users"),
                   mount_node("ingest_matching"), mount_node("overlap_basic"), package_mount(),
                   configuration_mount()},
                  false);
  // Three later nodes read the scores: create_activated_audiences, compute_audience_sizes and,
  // when enabled, retrieve_model_quality_report. The scoring script mounts only the prepared
  // training data, so whatever it needs from the datasets has to pass through
  // prepare_training_data.
  add_computation("score_users", text_of(profile->score_users),
                  {mount_node("prepare_training_data"), package_mount(), configuration_mount()},
                  true);
  add_computation("create_activated_audiences",
                  text_of("lookalike_media/create_activated_audiences.py"),
                  {mount_node("activated_audiences.json"), mount_node("score_users"),
                   package_mount(), configuration_mount()},
                  true);
  // The publisher names the audience to download with each run.
  media::add_static_text_node(*this, "get_lookalike_audience_script.py",
                              text_of("lookalike_media/get_lookalike_audience.py"));
  // The parameter node is added before the container that mounts it. It holds no content here,
  // unlike the static nodes, which carry theirs in the room.
  media::add_parameter_node(*this, "requested_audience.json");
  // The container is added directly because its script node was already appended above. That
  // node's name has to remain get_lookalike_audience_script.py, as add_run_container derives it
  // from the container's name. The script is mounted as run.py.
  add_run_container(
      "get_lookalike_audience",
      {mount_node("activated_audiences.json"), mount_node("requested_audience.json"),
       mount_node("create_activated_audiences"), package_mount(), configuration_mount()},
      true, "run.py");

  add_modelled_audience_insight_nodes();
  add_activated_audiences_nodes();
  if (enable_model_performance_evaluation(feature_list())) add_retrieve_model_quality_report();
  // The companions come after the optional report node, since debug_list includes that node when
  // its feature is on and every listed node should already be in the graph.
  if (enable_debug_mode(feature_list())) add_debug_companions_of(debug_list(feature_list()));

  add_role_permissions();
  media::add_authentication_method(*this, compute->authentication_root_certificate_pem);
}

// Builds the complete room in memory: the compiler gathers the nodes and room_of then combines
// them with the record. The compiler reaches the profile through a pointer, so a profile should
// outlive it; the kProfile constants below live for the whole program.
template <class Record>
dr::DataRoom compile_with_profile(const Record& record, const std::vector<std::string>& features,
                                  const feature::Requirements& requirements,
                                  const Profile& profile) {
  LookalikeMediaDcrComputeCompiler<Record> compiler(record, features, requirements, profile);
  compiler.add_compute_nodes();

  return room_of(record, compiler);
}

// Runs the same add_compute_nodes as compile_with_profile but within write_room, which is given
// the room's head first. The members are written last, after all nodes and permissions have been
// added.
template <class Record>
proto::EncodedBytes compile_encoded_with_profile(const Record& record,
                                                 const std::vector<std::string>& features,
                                                 const feature::Requirements& requirements,
                                                 const Profile& profile) {
  return media::write_room(room_head(record), [&](dr::DataRoomWriter& writer) {
    LookalikeMediaDcrComputeCompiler<Record> compiler(record, features, requirements, profile);
    // The writer has to be set before the first node is added, so that the whole graph is built
    // with it in place.
    compiler.writer = &writer;
    compiler.add_compute_nodes();
    write_members_of(record, compiler);
  });
}

// The member templates are defined in this source file, so other sources can link only to the
// record types instantiated here. A further compute version needs its own line.
template class LookalikeMediaDcrComputeCompiler<LookalikeMediaDcrComputeV1>;
template class LookalikeMediaDcrComputeCompiler<LookalikeMediaDcrComputeV2>;
template class LookalikeMediaDcrComputeCompiler<LookalikeMediaDcrComputeV3>;

}  // namespace tzr::lookalike_media::compute

namespace tzr::lookalike_media::compute::v1 {

// The only profile that lets activated_audiences.json be rate limited, and then only when the room
// has the publish rate-limiting feature. The scoring script is the one v3 uses too.
constexpr Profile kProfile{
    .rate_limit_activated_audiences = true,
    .package = "media/vx_media_dcr_lookalike_v1.tar.gz",
    .consentless_overlap_insights = "lookalike_media/v1/consentless_overlap_insights.py",
    .modelled_audience_insights = "lookalike_media/v1/modelled_audience_insights.py",
    .score_users = "lookalike_media/score_users.py"};

proto::data_room::DataRoom compile_compute(const LookalikeMediaDcrComputeV1& record,
                                           const std::vector<std::string>& features,
                                           const feature::Requirements& requirements) {
  return compile_with_profile(record, features, requirements, kProfile);
}

// Shares the profile and the node graph with compile_compute, so a change to either reaches both
// forms of the result.
proto::EncodedBytes compile_compute_encoded(const LookalikeMediaDcrComputeV1& record,
                                            const std::vector<std::string>& features,
                                            const feature::Requirements& requirements) {
  return compile_encoded_with_profile(record, features, requirements, kProfile);
}

}  // namespace tzr::lookalike_media::compute::v1

namespace tzr::lookalike_media::compute::v2 {

// v2 computes as v1 does, with v1's scripts but the scoring one (which hands
// the configuration it read to the package); its archive is v1's package with
// the entry points of the older lookalike rooms added. Its activated
// audiences are never rate limited.
constexpr Profile kProfile{
    .rate_limit_activated_audiences = false,
    .package = "media/vx_media_dcr_lookalike_v2.tar.gz",
    .consentless_overlap_insights = "lookalike_media/v1/consentless_overlap_insights.py",
    .modelled_audience_insights = "lookalike_media/v1/modelled_audience_insights.py",
    .score_users = "lookalike_media/v2/score_users.py"};

proto::data_room::DataRoom compile_compute(const LookalikeMediaDcrComputeV2& record,
                                           const std::vector<std::string>& features,
                                           const feature::Requirements& requirements) {
  return compile_with_profile(record, features, requirements, kProfile);
}

proto::EncodedBytes compile_compute_encoded(const LookalikeMediaDcrComputeV2& record,
                                            const std::vector<std::string>& features,
                                            const feature::Requirements& requirements) {
  return compile_encoded_with_profile(record, features, requirements, kProfile);
}

}  // namespace tzr::lookalike_media::compute::v2

namespace tzr::lookalike_media::compute::v3 {

// v3 has its own package and its own two insight scripts but scores with v1's script. As in v2,
// activated_audiences.json has no rate limit even when the feature is on.
constexpr Profile kProfile{
    .rate_limit_activated_audiences = false,
    .package = "media/vx_media_dcr_lookalike_v3.tar.gz",
    .consentless_overlap_insights = "lookalike_media/v3/consentless_overlap_insights.py",
    .modelled_audience_insights = "lookalike_media/v3/modelled_audience_insights.py",
    .score_users = "lookalike_media/score_users.py"};

proto::data_room::DataRoom compile_compute(const LookalikeMediaDcrComputeV3& record,
                                           const std::vector<std::string>& features,
                                           const feature::Requirements& requirements) {
  return compile_with_profile(record, features, requirements, kProfile);
}

proto::EncodedBytes compile_compute_encoded(const LookalikeMediaDcrComputeV3& record,
                                            const std::vector<std::string>& features,
                                            const feature::Requirements& requirements) {
  return compile_encoded_with_profile(record, features, requirements, kProfile);
}

}  // namespace tzr::lookalike_media::compute::v3
