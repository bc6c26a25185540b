// The node graph of a v3, v4 or v5 room: the script configuration and package, the
// enclaves, the datasets with the audiences' validation, the ingestion, the
// computations the features switch on, their debug companions, the role
// grants and the authentication method, appended in this order.

#include <string>
#include <utility>

#include "tzr/assets/assets.hpp"
#include "tzr/elements/enclave_specification.hpp"
#include "tzr/json/codec.hpp"
#include "tzr/media/feature_names.hpp"
#include "tzr/media_insights/v3_to_v5/compiler.hpp"
#include "tzr/proto/attestation/attestation.hpp"
#include "tzr/proto/wire.hpp"
#include "tzr/validation/v2/validation.hpp"
#include "tzr/validation/v6/validation.hpp"

namespace tzr::media_insights::v3_to_v5 {

namespace dr = proto::data_room;
namespace container = proto::workers::container;

namespace {

// What the run scripts read from "/input/lm_dcr_config.json".
struct ScriptConfiguration {
  // Copied from the compute record whether or not the evaluation feature is on, so a value here
  // does not by itself mean that the quality report node exists.
  std::optional<ModelEvaluationConfig> model_evaluation;
  bool enable_debug_mode = false;
  bool enable_retargeting = false;
  bool enable_insights = false;
  bool enable_lookalike = false;
  bool hide_absolute_values_from_insights = false;
  bool enable_exclusion_targeting = false;

  // The JSON keys are the camelCase strings given here, not the member names. Renaming a member
  // leaves the file as it is, while changing a key string changes what the run scripts have to
  // look up.
  static constexpr auto json_schema() {
    using S = ScriptConfiguration;
    return json::record(
        "ScriptConfiguration",  //
        json::field("modelEvaluation", &S::model_evaluation),
        json::field("enableDebugMode", &S::enable_debug_mode),
        json::field("enableRetargeting", &S::enable_retargeting),
        json::field("enableInsights", &S::enable_insights),
        json::field("enableLookalike", &S::enable_lookalike),
        json::field("hideAbsoluteValuesFromInsights", &S::hide_absolute_values_from_insights),
        json::field("enableExclusionTargeting", &S::enable_exclusion_targeting));
  }
};

}  // namespace

// Static and fed with a feature list, so that the node graph, the script configuration and the
// role grants all decide by the same test.
bool MediaInsightsCompiler::enable_lookalike(media::Features features) {
  return media::has_feature(features, media::kEnableLookalike);
}
bool MediaInsightsCompiler::enable_retargeting(media::Features features) {
  return media::has_feature(features, media::kEnableRetargeting);
}
bool MediaInsightsCompiler::enable_exclusion_targeting(media::Features features) {
  return media::has_feature(features, media::kEnableExclusionTargeting);
}
// The feature alone is not enough: the report node mounts "score_users" and
// "score_users_for_model_evaluation", which add_computations makes only with lookalike on. A list
// that has the evaluation feature but not lookalike gives false here, so neither the node nor its
// grants are added.
bool MediaInsightsCompiler::enable_model_performance_evaluation(media::Features features) {
  return media::has_feature(features, media::kEnableModelPerformanceEvaluation) &&
         enable_lookalike(features);
}

bool MediaInsightsCompiler::has_feature(std::string_view feature) const {
  return media::has_feature(feature_list(), feature);
}

// Gathers the switches into one JSON document and serves it as a static node. The retargeting,
// lookalike, exclusion and insights values come from the same functions add_computations branches
// on, so the scripts and the graph agree on what is switched on.
void MediaInsightsCompiler::add_script_configuration() {
  // The designated initialisers have to stay in the order in which the struct declares its
  // members, or this does not compile.
  const ScriptConfiguration configuration{
      .model_evaluation = compute->model_evaluation,
      .enable_debug_mode = has_feature(media::kEnableDebugMode),
      .enable_retargeting = enable_retargeting(feature_list()),
      .enable_insights = enable_insights(feature_list()),
      .enable_lookalike = enable_lookalike(feature_list()),
      .hide_absolute_values_from_insights = has_feature(media::kHideAbsoluteValuesFromInsights),
      .enable_exclusion_targeting = enable_exclusion_targeting(feature_list())};
  std::string content;
  try {
    content = json::to_string(configuration);
  } catch (const json::Error& e) {
    // Turned into the compiler's own error type, so that a caller of compile need not know about
    // the JSON codec's exceptions.
    throw CompileError(e.display());
  }
  // The view points into a local string and is good only for the duration of this call.
  add_static_node("lm_dcr_config.json", std::string_view(content));
}

// Hands the leaf to the shared builder with the window the room's record asks for. An empty window
// means that no limit is passed on, which is different from a window of zero executions.
void MediaInsightsCompiler::add_dataset_leaf(std::string id, bool is_required,
                                               bool rate_limited) {
  std::optional<dr::WindowRateLimitingConfig> window;
  if (rate_limited) {
    // Both figures belong to the room, not to the dataset, so each rate limited leaf gets the same
    // window length and the same number of executions.
    window = dr::WindowRateLimitingConfig{
        .time_window_seconds = compute->rate_limit_publish_data_window_seconds,
        .num_max_executions = compute->rate_limit_publish_data_num_per_window};
  }
  media::add_dataset_leaf(*this, std::move(id), is_required, window);
}

// Adds the leaves the ingestion nodes read, plus the validation pipeline for the audiences. Only
// "audiences" and "matching" are required; a room can run without segments, demographics or
// embeddings being published.
void MediaInsightsCompiler::add_datasets() {
  // Hashed matching ids are validated as hashes whatever their source format.
  const FormatType matching_id_format =
      compute->hash_matching_id_with ? FormatType::HashSha256Hex : compute->matching_id_format;
  // Built from the format chosen above, so with a hashing algorithm set the matching ids in the
  // audiences are checked as SHA-256 hex even if the record names another format.
  const auto audiences_config = advertiser_validation_config(matching_id_format);

  const auto rate_limited = [this] {
    return has_feature(media::kEnableRateLimitingOnPublishDataset);
  };
  add_dataset_leaf("audiences", true, rate_limited());
  // The SQLite engine reads the validated audiences as CSV, the Spark engine
  // as Parquet.
  auto request = validation_request("audiences", audiences_config);
  request.should_write_parquet = !profile->sqlite_engine;
  // With a writer the pipeline's nodes, its runner and check scripts among
  // them, are written from their parts (each script copied once, into the
  // output), not built as values first.
  with_written_elements([&] {
    // Both pipelines take the same request and append to the same element list; the profile's
    // engine alone picks between them. The choice has to match should_write_parquet above, since
    // that flag and this branch depend on the same field.
    if (profile->sqlite_engine) {
      validation::v2::add_nodes_for_validation(elements, request);
    } else {
      validation::v6::add_nodes_for_validation(elements, request);
    }
  });
  add_dataset_leaf("matching", true, rate_limited());
  add_dataset_leaf("segments", false, rate_limited());
  add_dataset_leaf("demographics", false, rate_limited());
  add_dataset_leaf("embeddings", false, rate_limited());
  // The advertiser's activation choices are not a published dataset.
  add_dataset_leaf("activated_audiences.json", false, false);
}

// The last argument says whether the dataset is read through its validation. It is true for the
// audiences alone, because add_datasets builds a validation pipeline for no other dataset; setting
// it for another would refer to validation nodes that do not exist.
void MediaInsightsCompiler::add_ingestion_nodes() {
  add_ingestion_node("ingest_demographics", profile->scripts.ingest_demographics,
                     "demographics", false);
  add_ingestion_node("ingest_segments", profile->scripts.ingest_segments,
                     "segments", false);
  // Embeddings come validated from their data lab.
  add_ingestion_node("ingest_embeddings", profile->scripts.ingest_embeddings,
                     "embeddings", false);
  add_ingestion_node("ingest_audiences", profile->scripts.ingest_audiences,
                     "audiences", true);
  add_ingest_matching_node();
  add_report_node();
}

// Three computations are in every room; the others follow the switches. With retargeting as the
// only feature, the room gets those three, then "get_audiences_for_advertiser",
// "get_audiences_for_publisher", "compute_available_audiences" and "get_audience_user_list". A
// mount names its node by id, so whatever condition guards a node must also guard each mount of
// it.
void MediaInsightsCompiler::add_computations() {
  const bool lookalike = enable_lookalike(feature_list());
  const bool retargeting = enable_retargeting(feature_list());
  const bool exclusion_targeting = enable_exclusion_targeting(feature_list());
  // Retargeting and exclusion targeting both work from "overlap_basic", so they share one
  // condition for mounting it.
  const bool uses_overlap = retargeting || exclusion_targeting;

  add_computation("compute_relevant_users",
                  profile->scripts.compute_relevant_users,
                  {node_mount("ingest_embeddings"), node_mount("ingest_segments"), kPackageMount,
                   kConfigurationMount}, standard_memory());
  add_computation("overlap_basic", profile->scripts.overlap_basic,
                  {node_mount("ingest_matching"), node_mount("ingest_audiences"), kPackageMount,
                   kConfigurationMount}, standard_memory());
  add_computation("compute_overlap_statistics",
                  profile->scripts.compute_overlap_statistics,
                  {node_mount("overlap_basic"), kPackageMount, kConfigurationMount}, standard_memory());

  // The lookalike chain: the training data feeds both scoring nodes, and the persisted audience
  // users are derived from "score_users". Nodes outside this block may mount these only under the
  // same switch.
  if (lookalike) {
    add_computation("prepare_training_data",
                    profile->scripts.prepare_training_data,
                    {node_mount("ingest_demographics"), node_mount("ingest_segments"),
                     node_mount("ingest_embeddings"), node_mount("compute_relevant_users"),
                     node_mount("ingest_matching"), node_mount("overlap_basic"), kPackageMount,
                     kConfigurationMount}, standard_memory());
    add_computation("score_users", profile->scripts.score_users,
                    {node_mount("prepare_training_data"), kPackageMount, kConfigurationMount});
    // Made with lookalike alone, even when model evaluation is off; the evaluation switch controls
    // just the report that reads this node's output.
    add_computation("score_users_for_model_evaluation",
                    profile->scripts.score_users_for_model_evaluation,
                    {node_mount("prepare_training_data"), kPackageMount, kConfigurationMount});
    add_persist_lookalike_audience_users_node();
  }

  if (enable_insights(feature_list())) {
    add_computation("compute_insights", profile->scripts.compute_insights,
                    {node_mount("compute_relevant_users"), node_mount("overlap_basic"),
                     node_mount("ingest_audiences"), node_mount("ingest_matching"),
                     node_mount("ingest_demographics"), node_mount("ingest_segments"),
                     kPackageMount, kConfigurationMount}, standard_memory());
  }

  // The same three switches decide audience_lists in add_role_permissions. Change both together,
  // or roles are granted nodes the room does not have, or are refused ones it has.
  if (lookalike || uses_overlap) {
    // Mounts "compute_available_audiences", which is appended further down. That works because the
    // mount carries an id, not a reference to an element.
    add_computation("get_audiences_for_advertiser",
                    profile->scripts.get_audiences_for_advertiser,
                    {node_mount("activated_audiences.json"),
                     node_mount("compute_available_audiences"), kConfigurationMount});
    add_computation("get_audiences_for_publisher",
                    profile->scripts.get_audiences_for_publisher,
                    {node_mount("activated_audiences.json"), kConfigurationMount});

    // The list depends on the switches. Lookalike alone gives the scores, the package and the
    // configuration; exclusion targeting alone gives "ingest_matching", the package, the
    // configuration and "overlap_basic".
    MountViews available{};
    if (lookalike) available.push_back(node_mount("score_users"));
    if (exclusion_targeting) available.push_back(node_mount("ingest_matching"));
    available.push_back(kPackageMount);
    available.push_back(kConfigurationMount);
    if (uses_overlap) available.push_back(node_mount("overlap_basic"));
    add_computation("compute_available_audiences",
                    profile->scripts.compute_available_audiences,
                    available);

    // The audience to list is supplied with each run through this parameter.
    add_run_script("get_audience_user_list",
                   profile->scripts.get_audience_user_list);
    // The script and the container are added by separate calls, instead of by add_computation, to
    // place the parameter node between them.
    add_requested_audience_parameter();
    MountViews user_list{
        node_mount("activated_audiences.json"), node_mount("requested_audience.json"),
        kPackageMount, kConfigurationMount, node_mount("ingest_matching")};
    // The persisted users exist only in a lookalike room, so an unconditional mount would name a
    // missing node when just retargeting is on.
    if (lookalike) user_list.push_back(node_mount("persist_lookalike_audience_users"));
    if (uses_overlap) user_list.push_back(node_mount("overlap_basic"));
    add_run_container("get_audience_user_list", user_list);

    // Nested here because the advertiser's container mounts "get_audiences_for_advertiser", made
    // in this block. With download on but none of the three audience switches, nothing is added.
    if (enable_advertiser_audience_download(feature_list())) {
      add_get_audience_user_list_for_advertiser_node();
    }
  }

  // It can stand outside the lookalike block because the switch itself includes lookalike, so both
  // scoring nodes are there by now.
  if (enable_model_performance_evaluation(feature_list())) add_retrieve_model_quality_report();
}

void MediaInsightsCompiler::add_compute_nodes() {
  // A room with every switch on has 92 elements before its members: one
  // allocation instead of a growth (and a move of every element) at each
  // power of two.
  elements.reserve(128);
  add_script_configuration();
  // The id stays the same whichever package the profile names, so mounts do not depend on the
  // room's version.
  add_static_node("vx_media_dcr", assets::get(profile->package));
  media::add_attestation_specification(*this, compute->driver_enclave_specification,
                                       driver_attestation_id);
  media::add_attestation_specification(*this, compute->python_enclave_specification,
                                       python_attestation_id);
  add_datasets();
  add_ingestion_nodes();
  add_computations();

  // The companions and their grants cover every container made above.
  if (has_feature(media::kEnableDebugMode)) add_debug_companions();
  add_role_permissions();
  media::add_authentication_method(*this, compute->authentication_root_certificate_pem);
}

}  // namespace tzr::media_insights::v3_to_v5
