// The node graph of a v0, v1 or v2 room: the script configuration and
// package, the enclaves, the datasets with the audiences' validation, the
// ingestion, the computations the features switch on, their debug
// companions, the role grants and the authentication method, appended in
// this order; then the members.

#include <optional>
#include <string>
#include <utility>

#include "tzr/json/codec.hpp"
#include "tzr/media/feature_names.hpp"
#include "tzr/media/features.hpp"
#include "tzr/media/grants.hpp"
#include "tzr/media/model_evaluation.hpp"
#include "tzr/media/participants.hpp"
#include "tzr/media/permissions.hpp"
#include "tzr/media/room_output.hpp"
#include "tzr/media/validation_configs.hpp"
#include "tzr/media_insights/member_grants.hpp"
#include "tzr/media_insights/v0_to_v2/compiler.hpp"
#include "tzr/validation/v2/validation.hpp"

namespace tzr::media_insights::v0_to_v2 {

namespace dr = proto::data_room;
using media::configuration_mount;
using media::mount_list;
using media::mount_node;
using media::MountPoint;
using media::package_mount;
using format_types::v0::FormatType;
using media::RoomWide;
using namespace media::role;

namespace {

// What the run scripts read from "/input/lm_dcr_config.json"; v0 rooms
// have no hidden values to configure.
struct ScriptConfigurationV0 {
  // This value is copied from the stored record, while the four flags below come from the room's
  // features.
  std::optional<media::ModelEvaluationConfig> model_evaluation;
  bool enable_debug_mode = false;
  bool enable_retargeting = false;
  bool enable_insights = false;
  bool enable_lookalike = false;

  static constexpr auto json_schema() {
    using S = ScriptConfigurationV0;
    return json::record("ScriptConfiguration",  //
                        json::field("modelEvaluation", &S::model_evaluation),
                        json::field("enableDebugMode", &S::enable_debug_mode),
                        json::field("enableRetargeting", &S::enable_retargeting),
                        json::field("enableInsights", &S::enable_insights),
                        json::field("enableLookalike", &S::enable_lookalike));
  }
};
// The configuration for profiles with configures_hidden_values set. It repeats the keys of
// ScriptConfigurationV0 in the same order and adds hideAbsoluteValuesFromInsights at the end. The
// shapes are separate types so that a v0 file lacks the last key altogether instead of carrying it
// as false. A key that both files need has to be added to both types.
struct ScriptConfiguration {
  std::optional<media::ModelEvaluationConfig> model_evaluation;
  bool enable_debug_mode = false;
  bool enable_retargeting = false;
  bool enable_insights = false;
  bool enable_lookalike = false;
  bool hide_absolute_values_from_insights = false;

  static constexpr auto json_schema() {
    using S = ScriptConfiguration;
    return json::record(
        "ScriptConfiguration",  //
        json::field("modelEvaluation", &S::model_evaluation),
        json::field("enableDebugMode", &S::enable_debug_mode),
        json::field("enableRetargeting", &S::enable_retargeting),
        json::field("enableInsights", &S::enable_insights),
        json::field("enableLookalike", &S::enable_lookalike),
        json::field("hideAbsoluteValuesFromInsights", &S::hide_absolute_values_from_insights));
  }
};

// Serves both configuration shapes. A json::Error from the codec is rethrown as a CompileError
// with the same display text, so callers of compile see a value that cannot be written as a
// compile failure.
template <class Configuration>
std::string write_configuration(const Configuration& configuration) {
  try {
    return json::to_string(configuration);
  } catch (const json::Error& e) {
    throw CompileError(e.display());
  }
}

// The four-role grants name the validation report by this string. No builder call here passes it,
// so it has to stay equal to the name that the audiences validation gives its report node.
constexpr std::string_view kAudiencesReport = "audiences_validation_report";

}  // namespace

bool MediaInsightsCompiler::has_feature(std::string_view feature) const {
  return media::has_feature(feature_list(), feature);
}

// The flags come from the same has_feature checks that add_compute_nodes uses to pick the nodes,
// so scripts and graph agree on what is on. With only the insights feature present, enableInsights
// is written as true and the other flags as false.
void MediaInsightsCompiler::add_script_configuration() {
  const ScriptConfiguration configuration{
      .model_evaluation = compute->model_evaluation,
      .enable_debug_mode = has_feature(media::kEnableDebugMode),
      .enable_retargeting = has_feature(media::kEnableRetargeting),
      .enable_insights = has_feature(media::kEnableInsights),
      .enable_lookalike = has_feature(media::kEnableLookalike),
      .hide_absolute_values_from_insights = has_feature(media::kHideAbsoluteValuesFromInsights)};
  // The full configuration is always filled in first, and the profile then picks the shape to
  // write. Without configures_hidden_values the first five values are copied over and the hide
  // flag is dropped, so that feature has no effect on the file.
  const std::string content =
      profile->configures_hidden_values
          ? write_configuration(configuration)
          : write_configuration(ScriptConfigurationV0{
                .model_evaluation = configuration.model_evaluation,
                .enable_debug_mode = configuration.enable_debug_mode,
                .enable_retargeting = configuration.enable_retargeting,
                .enable_insights = configuration.enable_insights,
                .enable_lookalike = configuration.enable_lookalike});
  media::add_static_text_node(*this, "lm_dcr_config.json", content);
}

void MediaInsightsCompiler::add_datasets() {
  // Hashed matching ids are validated as hashes whatever their source format.
  const FormatType matching_id_format =
      compute->hash_matching_id_with ? FormatType::HashSha256Hex : compute->matching_id_format;
  // The resolved format is used only for validating the audiences. The matching dataset gets a
  // leaf below but no validation nodes in this method.
  const auto audiences_config = media::advertiser_validation_config(matching_id_format);

  // Stays empty without the rate limiting feature, and the leaves then carry no limit. With 3600
  // seconds and 5 executions in the record, each of the five published datasets is given a window
  // of 3600 and 5.
  std::optional<dr::WindowRateLimitingConfig> window;
  if (has_feature(media::kEnableRateLimitingOnPublishDataset)) {
    window = dr::WindowRateLimitingConfig{
        .time_window_seconds = compute->rate_limit_publish_data_window_seconds,
        .num_max_executions = compute->rate_limit_publish_data_num_per_window};
  }
  media::add_dataset_leaf(*this, "audiences", true, window);
  // With a writer the pipeline's nodes, its runner and check scripts among
  // them, are written from their parts (each script copied once, into the
  // output), not built as values first.
  with_written_elements([&] {
    validation::v2::add_nodes_for_validation(elements,
                                             validation_request("audiences", audiences_config));
  });
  // Like audiences, matching is passed true where the other leaves are passed false. These are the
  // two datasets whose ingested forms overlap_basic mounts, and overlap_basic is part of every
  // room.
  media::add_dataset_leaf(*this, "matching", true, window);
  media::add_dataset_leaf(*this, "segments", false, window);
  media::add_dataset_leaf(*this, "demographics", false, window);
  media::add_dataset_leaf(*this, "embeddings", false, window);
  // The advertiser's activation choices are not a published dataset.
  media::add_dataset_leaf(*this, "activated_audiences.json", false, std::nullopt);
}

void MediaInsightsCompiler::add_ingestion_nodes() {
  // The SQLite engine holds whole datasets in memory: extra memory for all.
  const media::ContainerSettings settings{.standard_memory = false,
                                          .enable_logs = has_feature(media::kEnableDebugMode)};
  // The array order is the order in which the ingestion nodes are appended. Matching is left out
  // because it has its own builder, called after the loop.
  const std::pair<std::string_view, assets::AssetKey> datasets[] = {
      {"demographics", profile->scripts.ingest_demographics},
      {"segments", profile->scripts.ingest_segments},
      {"embeddings", profile->scripts.ingest_embeddings},
      {"audiences", profile->scripts.ingest_audiences}};
  for (const auto& [dataset, script] : datasets) {
    // The computations mount these nodes by the derived name: "segments" gives "ingest_segments".
    // Renaming a dataset in the array therefore means changing the mounts in add_compute_nodes as
    // well.
    const std::string name = "ingest_" + std::string(dataset);
    // The ingestion builders are called directly and not through add_container, so each name has
    // to be recorded by hand, here and for ingest_matching below.
    container_node_names.push_back(name);
    // The comparison is true for audiences alone, the one dataset for which add_datasets adds
    // validation nodes.
    media::add_ingestion_node(*this, name, assets::get(script), dataset, dataset == "audiences",
                              settings);
  }
  container_node_names.emplace_back("ingest_matching");
  media::add_ingest_matching_node(*this, assets::get(profile->scripts.ingest_matching), settings);
  media::add_report_node(*this);
}

// Records the name and appends the container, with logs on only in debug mode. Callers that mount
// their script as run.py leave script_path at its default; one that mounts it elsewhere has to
// pass the matching path.
void MediaInsightsCompiler::add_container(std::string_view name, std::vector<MountPoint> mounts,
                                          bool standard_memory, std::string_view script_path) {
  container_node_names.emplace_back(name);
  media::add_container_node(*this,
                            media::ContainerNode{.mount_points = std::move(mounts),
                                                 .name = std::string(name),
                                                 .script_path = std::string(script_path),
                                                 .standard_memory = standard_memory,
                                                 .enable_logs = has_feature(media::kEnableDebugMode)});
}

// Adds a script and the container that runs it. For "overlap_basic" the script becomes the static
// node "overlap_basic_script.py", which the container sees as run.py ahead of the mounts passed
// in. Callers therefore list only the inputs, never the script.
void MediaInsightsCompiler::add_computation(std::string_view name, assets::AssetKey script,
                                            std::vector<MountPoint> mounts, bool standard_memory) {
  const std::string script_node = std::string(name) + "_script.py";
  media::add_static_text_node(*this, script_node, assets::get(script));
  mounts.insert(mounts.begin(), MountPoint{.path = "run.py", .dependency = script_node});
  add_container(name, std::move(mounts), standard_memory);
}

// Called only when at least one of the flags is true. The flags must match the nodes already
// added, because score_users and persist_lookalike_audience_users exist only in a lookalike room.
// The first container mounts compute_available_audiences, which is appended further down: mounts
// refer to nodes by name, so a node may be named before it is added.
void MediaInsightsCompiler::add_activation(bool lookalike, bool retargeting) {
  add_computation("get_audiences_for_advertiser", profile->scripts.get_audiences_for_advertiser,
                  mount_list(mount_node("activated_audiences.json"),
                             mount_node("compute_available_audiences"), configuration_mount()),
                  true);

  // The publisher's view is its script mounted under another name.
  media::add_static_text_node(*this, "get_audiences_for_publisher_script.py",
                              assets::get(profile->scripts.get_audiences_for_publisher));
  // This calls add_container directly because add_computation always mounts the script as run.py.
  // The mount path "view.py" and the script path "/input/view.py" mean the same file and have to
  // change together.
  add_container("get_audiences_for_publisher",
                mount_list(MountPoint{.path = "view.py",
                                      .dependency = "get_audiences_for_publisher_script.py"},
                           mount_node("activated_audiences.json"), configuration_mount()),
                true, "/input/view.py");

  // The sources follow the flags: a retargeting room mounts overlap_basic, a lookalike room
  // score_users, and a room with both mounts the two in that order. Mounting score_users without
  // lookalike would name a node the room does not have.
  std::vector<MountPoint> available;
  if (retargeting) available.push_back(mount_node("overlap_basic"));
  if (lookalike) available.push_back(mount_node("score_users"));
  available.push_back(package_mount());
  available.push_back(configuration_mount());
  add_computation("compute_available_audiences", profile->scripts.compute_available_audiences,
                  std::move(available), true);

  // The audience to list is supplied with each run through the parameter.
  const auto user_list = [&](std::string_view name, assets::AssetKey script,
                             std::vector<MountPoint> mounts) {
    const std::string script_node = std::string(name) + "_script.py";
    media::add_static_text_node(*this, script_node, assets::get(script));
    media::add_parameter_node(*this, "requested_audience.json");
    // The final order is run.py, the caller's source of audiences, the requested audience, the
    // package, the configuration, and then the user sources that the two flags allow.
    mounts.insert(mounts.begin(), MountPoint{.path = "run.py", .dependency = script_node});
    mounts.push_back(mount_node("requested_audience.json"));
    mounts.push_back(package_mount());
    mounts.push_back(configuration_mount());
    if (lookalike) mounts.push_back(mount_node("persist_lookalike_audience_users"));
    // The overlap_basic node is in every room, so this condition does not guard against a missing
    // node. It keeps the overlap users out of the list's inputs when retargeting is off.
    if (retargeting) mounts.push_back(mount_node("overlap_basic"));
    add_container(name, std::move(mounts), true);
  };
  user_list("get_audience_user_list", profile->scripts.get_audience_user_list,
            mount_list(mount_node("activated_audiences.json")));
  // The script is optional in the profile and is dereferenced here, so a profile that turns
  // data_partners on must also set it, as the v2 profile does. This list starts from the result of
  // get_audiences_for_advertiser, whereas the publisher's list reads activated_audiences.json
  // directly.
  if (profile->data_partners && has_feature(media::kEnableAdvertiserAudienceDownload)) {
    user_list("get_audience_user_list_for_advertiser",
              *profile->scripts.get_audience_user_list_for_advertiser,
              mount_list(mount_node("get_audiences_for_advertiser")));
  }
}

void MediaInsightsCompiler::add_compute_nodes() {
  // Only a capacity hint: a room with more elements still builds.
  elements.reserve(96);
  add_script_configuration();
  media::add_static_text_node(*this, "vx_media_dcr", assets::get(profile->package));
  media::add_attestation_specification(*this, compute->driver_enclave_specification,
                                       driver_attestation_id);
  media::add_attestation_specification(*this, compute->python_enclave_specification,
                                       python_attestation_id);
  add_datasets();
  add_ingestion_nodes();

  // The last argument is standard_memory, and false asks for extra memory. Each computation here
  // that mounts an ingest_ node passes false; compute_overlap_statistics does too, although it
  // reads only overlap_basic.
  add_computation("compute_relevant_users", profile->scripts.compute_relevant_users,
                  mount_list(mount_node("ingest_embeddings"), mount_node("ingest_segments"),
                             package_mount(), configuration_mount()),
                  false);
  add_computation("overlap_basic", profile->scripts.overlap_basic,
                  mount_list(mount_node("ingest_matching"), mount_node("ingest_audiences"),
                             package_mount(), configuration_mount()),
                  false);
  add_computation("compute_overlap_statistics", profile->scripts.compute_overlap_statistics,
                  mount_list(mount_node("overlap_basic"), package_mount(), configuration_mount()),
                  false);

  const bool lookalike = has_feature(media::kEnableLookalike);
  const bool retargeting = has_feature(media::kEnableRetargeting);
  // The lookalike nodes form a chain: prepare_training_data feeds score_users, whose scores
  // persist_lookalike_audience_users combines with the activated audiences. Activation and model
  // evaluation below build on this chain.
  if (lookalike) {
    add_computation("prepare_training_data", profile->scripts.prepare_training_data,
                    mount_list(mount_node("ingest_demographics"), mount_node("ingest_segments"),
                               mount_node("ingest_embeddings"), mount_node("compute_relevant_users"),
                               mount_node("ingest_matching"), mount_node("overlap_basic"),
                               package_mount(), configuration_mount()),
                    false);
    add_computation("score_users", profile->scripts.score_users,
                    mount_list(mount_node("prepare_training_data"), package_mount(),
                               configuration_mount()),
                    true);
    add_computation("persist_lookalike_audience_users",
                    profile->scripts.persist_lookalike_audience_users,
                    mount_list(mount_node("activated_audiences.json"), mount_node("score_users"),
                               package_mount(), configuration_mount()),
                    true);
  }
  if (has_feature(media::kEnableInsights)) {
    add_computation("compute_insights", profile->scripts.compute_insights,
                    mount_list(mount_node("compute_relevant_users"), mount_node("overlap_basic"),
                               mount_node("ingest_audiences"), mount_node("ingest_matching"),
                               mount_node("ingest_demographics"), mount_node("ingest_segments"),
                               package_mount(), configuration_mount()),
                    false);
  }
  if (lookalike || retargeting) add_activation(lookalike, retargeting);
  // The model's quality is measured on the users the lookalike model scored.
  if (lookalike && has_feature(media::kEnableModelPerformanceEvaluation)) {
    add_computation("retrieve_model_quality_report",
                    profile->scripts.retrieve_model_quality_report,
                    mount_list(mount_node("score_users"), package_mount(), configuration_mount()),
                    true);
  }

  // This has to follow the last container, since only then is container_node_names complete.
  if (has_feature(media::kEnableDebugMode)) add_debug_companions();
  if (profile->data_partners) {
    add_five_role_permissions();
  } else {
    add_four_role_permissions();
  }
  media::add_authentication_method(*this, compute->authentication_root_certificate_pem);
}

// The feature conditions repeat those of add_compute_nodes, so that no grant names a node the room
// lacks. If the condition for a node changes there, it has to change here too.
void MediaInsightsCompiler::add_four_role_permissions() {
  constexpr unsigned ALL = FOUR_ROLES;
  media::Grants grants(*this);
  if (has_feature(media::kEnableDebugMode)) grants.debug_companions(ALL);
  grants.room_wide(RoomWide::RetrieveDataRoom, ALL);
  grants.room_wide(RoomWide::RetrievePublishedDatasets, ALL);
  // Changing the room's status is granted to three of the four roles, unlike the two retrieval
  // grants above, which go to all.
  grants.room_wide(RoomWide::UpdateDataRoomStatus, ADVERTISER | PUBLISHER | AGENCY);
  grants.run_and_read("compute_overlap_statistics", ALL);
  grants.upload("audiences", ADVERTISER);
  grants.run_and_read(kAudiencesReport, ADVERTISER);
  grants.upload("matching", PUBLISHER);
  grants.upload("segments", PUBLISHER);
  grants.upload("demographics", PUBLISHER);
  grants.upload("embeddings", PUBLISHER);
  grants.run_and_read("ingest_audiences_report", ADVERTISER | AGENCY);
  grants.room_wide(RoomWide::RetrieveAuditLog, ALL);
  grants.room_wide(RoomWide::ExecuteDevelopmentCompute, PUBLISHER);

  const bool lookalike = has_feature(media::kEnableLookalike);
  if (has_feature(media::kEnableInsights)) grants.run_and_read("compute_insights", ALL);
  if (lookalike || has_feature(media::kEnableRetargeting)) {
    grants.run_and_read("get_audiences_for_publisher", PUBLISHER);
    grants.upload("activated_audiences.json", ADVERTISER | AGENCY);
    // Running and reading are granted separately here: all four roles may run the computation, but
    // only the advertiser and the agency may retrieve its result.
    grants.execute("compute_available_audiences", ALL);
    grants.retrieve("compute_available_audiences", ADVERTISER | AGENCY);
    grants.run_and_read("get_audiences_for_advertiser", ADVERTISER | AGENCY);
    grants.run_and_read("get_audience_user_list", PUBLISHER);
  }
  if (lookalike && has_feature(media::kEnableModelPerformanceEvaluation)) {
    grants.run_and_read("retrieve_model_quality_report", ALL);
  }
  grants.finish();
}

// The shared grants are given by give_member_grants from plain flags. The audience_lists flag uses
// the same lookalike or retargeting condition under which add_activation runs, so the two must
// stay in step.
void MediaInsightsCompiler::add_five_role_permissions() {
  media::Grants grants(*this);
  const bool lookalike = has_feature(media::kEnableLookalike);
  give_member_grants(grants,
                     {.debug_mode = has_feature(media::kEnableDebugMode),
                      .advertiser_audience_download =
                          has_feature(media::kEnableAdvertiserAudienceDownload),
                      .data_partner = has_feature(media::kEnableDataPartner),
                      .insights = has_feature(media::kEnableInsights),
                      .audience_lists = lookalike || has_feature(media::kEnableRetargeting)});
  if (lookalike && has_feature(media::kEnableModelPerformanceEvaluation)) {
    // The role that FIVE_ROLES has beyond FOUR_ROLES may run the report but gets no right to
    // retrieve it.
    grants.execute("retrieve_model_quality_report", FIVE_ROLES);
    grants.retrieve("retrieve_model_quality_report", FOUR_ROLES);
  }
  grants.finish();
}

namespace {

media::DataPartners data_partners_of(const Profile& profile) {
  // v0 and v1 rooms have no data partners, whatever their features say.
  return profile.data_partners ? media::DataPartners::ByFeature : media::DataPartners::None;
}

}  // namespace

// The graph is built before the participants are added, because room_with_participants takes the
// compiler with its nodes and grants already in place.
dr::DataRoom compile(const Record& compute, std::vector<std::string> features,
                     compatibility::ConsumerRequirements consumes, const Profile& profile) {
  MediaInsightsCompiler compiler(compute, features, consumes, profile);
  compiler.add_compute_nodes();
  return media::room_with_participants(media::members_of(compute), compiler,
                                       data_partners_of(profile));
}

proto::EncodedBytes compile_encoded(const Record& compute, const std::vector<std::string>& features,
                                    const compatibility::ConsumerRequirements& consumes,
                                    const Profile& profile) {
  // The members are read before the compiler exists, because the room's head is made from them and
  // handed to write_room ahead of the callback that produces the elements.
  const media::RoomMembers members = media::members_of(compute);
  return media::write_room(media::room_head(members), [&](dr::DataRoomWriter& writer) {
    MediaInsightsCompiler compiler(compute, features, consumes, profile);
    // The writer must be set before add_compute_nodes, which then writes elements as it goes. It
    // is available only inside the callback, so the compiler is created there as well.
    compiler.writer = &writer;
    compiler.add_compute_nodes();
    media::write_participants(members, compiler, data_partners_of(profile));
  });
}

}  // namespace tzr::media_insights::v0_to_v2
