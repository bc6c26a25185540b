// The node graph of a v0 or v1 room, in the order the platform receives it:
// the script configuration and package, the enclaves, the datasets with the
// audiences' validation, the ingestions, the room's own computations, the
// lookalike, insights and audience blocks its features switch on, the model
// quality report, the debug companions, the grants and the authentication
// method; then the members.

#include <optional>
#include <string>
#include <utility>

#include "tzr/audience_builder/grants.hpp"
#include "tzr/audience_builder/script_configuration.hpp"
#include "tzr/audience_builder/v0_to_v1/compiler.hpp"
#include "tzr/media/feature_names.hpp"
#include "tzr/media/features.hpp"
#include "tzr/media/participants.hpp"
#include "tzr/media/room_output.hpp"
#include "tzr/media/validation_configs.hpp"
#include "tzr/validation/v7/validation.hpp"

namespace tzr::audience_builder::v0_to_v1 {

namespace dr = proto::data_room;
using media::mount_node;
using media::MountPoint;
using media::package_mount;

namespace {

// Not part of every container: a computation that needs the configuration lists this mount itself,
// and compute_relevant_users and compute_overlap, for instance, go without it.
MountPoint config_mount() { return mount_node("config.json"); }

}  // namespace

// The one path by which this file's ingestions and computations become container nodes, so the
// name bookkeeping and the log switch apply to them alike. Logs are enabled exactly when the room
// has debug mode.
void AbMediaCompiler::add_container(std::string name, std::string script_path,
                                    std::vector<MountPoint> mounts,
                                    std::vector<std::string> extra_dependencies) {
  // The name is recorded before it is moved into the node below; after the move the list would
  // receive an emptied string. The list has to stay complete because the debug companions are made
  // from the containers added so far.
  container_node_names.push_back(name);
  media::add_container_node(
      *this, media::ContainerNode{.mount_points = std::move(mounts),
                                  .extra_dependencies = std::move(extra_dependencies),
                                  .name = std::move(name),
                                  .script_path = std::move(script_path),
                                  .enable_logs = media::enable_debug_mode(feature_list())});
}

// Stores the script as a text node of its own, mounts that node under script_file and runs it from
// /input. For example, get_audiences_for_publisher with "view.py" gives the node
// get_audiences_for_publisher_script.py, mounted as view.py and started as /input/view.py. Two
// computations may therefore share a script_file, but not a name.
void AbMediaCompiler::add_computation(std::string name, assets::AssetKey script,
                                      std::vector<MountPoint> inputs,
                                      std::string_view script_file) {
  std::string script_node = name + "_script.py";
  media::add_static_text_node(*this, script_node, assets::get(script));
  // The script goes in front of the caller's inputs, so callers list only data, package and
  // configuration, and the mount order stays the same for all computations.
  inputs.insert(inputs.begin(), MountPoint{.path = std::string(script_file),
                                           .dependency = std::move(script_node)});
  // The name is given up only here, after the script node's name has been built from it.
  add_container(std::move(name), "/input/" + std::string(script_file), std::move(inputs));
}

// Adds the leaves the ingestions mount by name. Of these datasets only the audiences get
// validation nodes here; the others go to their ingestion as they were uploaded.
void AbMediaCompiler::add_datasets() {
  std::optional<dr::WindowRateLimitingConfig> rate_limit;
  // Without the feature the limit stays empty, and the five dataset leaves are added with no
  // limit. With it they all get the same window and count, taken from the compute record.
  if (media::enable_rate_limiting_on_publish_dataset(feature_list())) {
    rate_limit = dr::WindowRateLimitingConfig{
        .time_window_seconds = compute->rate_limit_publish_data_window_seconds,
        .num_max_executions = compute->rate_limit_publish_data_num_per_window};
  }
  media::add_dataset_leaf(*this, "audiences", true, rate_limit);
  // Hashed matching ids are validated as hashes whatever their source format.
  const media::ValidationConfig audiences = media::advertiser_validation_config(
      compute->hash_matching_id_with ? media::FormatType::HashSha256Hex
                                     : compute->matching_id_format);
  auto request = validation_request("audiences", audiences);
  request.should_write_parquet = true;
  // Must use the same dataset name as the leaf: ingest_audiences later refers to
  // audiences_validation and audiences_validation_check, names built from "audiences".
  validation::v7::add_nodes_for_validation(elements, request);
  media::add_dataset_leaf(*this, "matching", true, rate_limit);
  media::add_dataset_leaf(*this, "segments", false, rate_limit);
  media::add_dataset_leaf(*this, "demographics", false, rate_limit);
  media::add_dataset_leaf(*this, "embeddings", false, rate_limit);
  // The room's audiences document, which advertisers and agencies edit; it is
  // no published dataset.
  media::add_dataset_leaf(*this, "audiences.json", false, std::nullopt);
}

// Wires one dataset into one ingestion container. With validated set, "audiences" is read from
// audiences_validation but still mounted as audiences, so the script finds the same path either
// way; "segments" without it is read straight from the segments leaf. Pass true only for a dataset
// that add_datasets has given validation nodes.
void AbMediaCompiler::add_ingestion(std::string_view name, assets::AssetKey script,
                                    std::string_view dataset, bool validated) {
  std::string script_node = std::string(name) + "_script";
  media::add_static_text_node(*this, script_node, assets::get(script));
  // A validated dataset is read from its validation's output, under the
  // dataset's own name, once the check has passed.
  std::string source = validated ? std::string(dataset) + "_validation" : std::string(dataset);
  std::vector<std::string> extra;
  // The check is a dependency and not a mount: the script has no file to read from it, but the
  // container still has to wait for it.
  if (validated) extra.push_back(std::string(dataset) + "_validation_check");
  add_container(std::string(name), "/input/ingest.py",
                media::mount_list(MountPoint{.path = "ingest.py", .dependency = std::move(script_node)},
                                  MountPoint{.path = std::string(dataset), .dependency = std::move(source)},
                                  package_mount(), config_mount()),
                std::move(extra));
}

// Ingests the five datasets for the computations, which mount these containers by name and do not
// touch the uploaded leaves themselves. The names are therefore a contract with the blocks below.
void AbMediaCompiler::add_ingestion_nodes() {
  add_ingestion("ingest_demographics", scripts().ingest_demographics, "demographics", false);
  add_ingestion("ingest_segments", scripts().ingest_segments, "segments", false);
  // The embeddings come validated from their data lab: the room cannot know
  // how many embedding columns they have.
  add_ingestion("ingest_embeddings", scripts().ingest_embeddings, "embeddings", false);
  add_ingestion("ingest_audiences", scripts().ingest_audiences, "audiences", true);
  // The matching is ingested after the audiences (the mount orders them; the
  // script does not read it).
  media::add_static_text_node(*this, "ingest_matching_script", assets::get(scripts().ingest_matching));
  // Built by hand because add_ingestion has no parameter for a further mount, here
  // ingest_audiences. The matching itself is read from its leaf, without a validation step in
  // between.
  add_container("ingest_matching", "/input/ingest.py",
                media::mount_list(
                    MountPoint{.path = "ingest.py", .dependency = "ingest_matching_script"},
                    mount_node("ingest_audiences"), mount_node("matching"), package_mount(),
                    config_mount()));
  media::add_report_node(*this);
}

// These four belong to every room, whatever its features. The optional blocks mount
// compute_relevant_users and compute_overlap without checking for them, so neither may be made
// conditional on its own.
void AbMediaCompiler::add_room_computations() {
  add_computation("compute_relevant_users", scripts().compute_relevant_users,
                  media::mount_list(mount_node("ingest_embeddings"), mount_node("ingest_segments"),
                                    mount_node("ingest_matching"), package_mount()));
  add_computation("compute_overlap", scripts().compute_overlap,
                  media::mount_list(mount_node("ingest_matching"), mount_node("ingest_audiences"),
                                    package_mount()));
  // Works from the overlap's output alone and mounts no ingested dataset, so a change to what
  // compute_overlap writes reaches this script directly.
  add_computation("compute_overlap_statistics", scripts().compute_overlap_statistics,
                  media::mount_list(mount_node("compute_overlap"), package_mount(), config_mount()));
  add_computation("get_data_attributes", scripts().get_data_attributes,
                  media::mount_list(mount_node("ingest_demographics"), mount_node("ingest_segments"),
                                    package_mount(), config_mount()));
}

// The chain runs from prepare_user_data through score_users to create_audience_user_list_lal,
// whose output the size estimates and user lists read. Nodes refer to each other by name, so some
// mounts here name nodes that are added only later, such as create_audience_user_list from the
// audience block.
void AbMediaCompiler::add_lookalike_block(bool download) {
  add_computation("prepare_user_data", scripts().prepare_user_data,
                  media::mount_list(mount_node("ingest_demographics"), mount_node("ingest_segments"),
                                    mount_node("ingest_embeddings"),
                                    mount_node("compute_relevant_users"),
                                    mount_node("ingest_matching"), mount_node("compute_overlap"),
                                    package_mount(), config_mount()));
  // The seed audience comes from the plain user list, which every room with
  // lookalike audiences also has (the audience block follows).
  add_computation("score_users", scripts().score_users,
                  media::mount_list(mount_node("create_audience_user_list"),
                                    mount_node("prepare_user_data"), package_mount(),
                                    config_mount()));
  // Scores from the overlap and the prepared user data, with no audience user list among its
  // inputs, unlike score_users. The model quality report mounts the result.
  add_computation("score_users_for_model_evaluation", scripts().score_users_for_model_evaluation,
                  media::mount_list(mount_node("compute_overlap"), mount_node("prepare_user_data"),
                                    package_mount()));
  // A function and not a shared list, because add_computation takes its inputs by value and puts
  // the script in front; each call gets a fresh list. The advertiser and publisher estimates thus
  // see the same inputs and differ only in their script.
  const auto estimate_mounts = [] {
    return media::mount_list(mount_node("create_audience_user_list_lal"),
                             mount_node("audiences.json"), mount_node("lal_audience.json"),
                             package_mount(), config_mount());
  };
  add_computation("estimate_audience_size_for_advertiser_lal",
                  scripts().estimate_audience_size_for_advertiser_lal, estimate_mounts());
  add_computation("estimate_audience_size_for_publisher_lal",
                  scripts().estimate_audience_size_for_publisher_lal, estimate_mounts());
  // Reads the scores directly, and the parameters from generate_audience.json, where the estimates
  // above use lal_audience.json.
  add_computation("get_lookalike_audience_statistics_id",
                  scripts().get_lookalike_audience_statistics_id,
                  media::mount_list(mount_node("score_users"), mount_node("generate_audience.json"),
                                    package_mount(), config_mount()));
  // The lookalike lists also mount the overlap when the room has audiences of
  // its own (remarketing or rule-based) that a lookalike request may name.
  const auto list_mounts = [this] {
    auto mounts = media::mount_list(mount_node("audiences.json"), mount_node("lal_audience.json"),
                                    mount_node("create_audience_user_list_lal"), package_mount(),
                                    config_mount());
    // Either feature is enough. A room with lookalike audiences alone gets the five inputs listed
    // above; with remarketing as well, compute_overlap follows as the sixth.
    if (media::enable_remarketing(feature_list()) ||
        media::enable_ruled_based_audiences(feature_list())) {
      mounts.push_back(mount_node("compute_overlap"));
    }
    return mounts;
  };
  add_computation("get_audience_user_list_for_publisher_lal",
                  scripts().get_audience_user_list_for_publisher_lal, list_mounts());
  // Added after the estimates that mount it, which works because a mount carries only the name.
  // Renaming this node means changing estimate_mounts, list_mounts and the run container below.
  add_computation("create_audience_user_list_lal", scripts().create_audience_user_list_lal,
                  media::mount_list(mount_node("score_users"), mount_node("ingest_demographics"),
                                    mount_node("ingest_segments"), mount_node("lal_audience.json"),
                                    mount_node("compute_relevant_users"),
                                    mount_node("compute_overlap"), package_mount(),
                                    config_mount()));
  // Shares its script with run_create_audience_user_list in the audience block; the single mount
  // decides which of the two lists it works on.
  add_computation("run_create_audience_user_list_lal", scripts().run_create_audience_user_list,
                  media::mount_list(mount_node("create_audience_user_list_lal")));
  // The publisher's list above is added regardless; the advertiser's exists only when the room
  // allows advertisers to download audiences.
  if (download) {
    add_computation("get_audience_user_list_for_advertiser_lal",
                    scripts().get_audience_user_list_for_advertiser_lal, list_mounts());
  }
}

// Serves rooms with lookalike, remarketing or rule-based audiences. Its centre is
// create_audience_user_list, which the estimates and user lists here mount, as does score_users in
// the lookalike block.
void AbMediaCompiler::add_audience_block(bool download) {
  // Called here and not in the lookalike block, since a lookalike room passes through both and
  // would otherwise get the parameter nodes twice.
  add_parameter_nodes();
  add_computation("get_audiences_for_advertiser", scripts().get_audiences_for_advertiser,
                  media::mount_list(mount_node("audiences.json"), mount_node("compute_overlap"),
                                    config_mount(), package_mount()));
  // Unlike the advertiser's view, this one does not mount the overlap, and its script runs under
  // the file name view.py.
  add_computation("get_audiences_for_publisher", scripts().get_audiences_for_publisher,
                  media::mount_list(mount_node("audiences.json"), config_mount(), package_mount()),
                  "view.py");
  const auto list_mounts = [] {
    return media::mount_list(mount_node("generate_audience.json"), mount_node("audiences.json"),
                             mount_node("create_audience_user_list"), package_mount(),
                             config_mount());
  };
  add_computation("get_audience_user_list_for_publisher",
                  scripts().get_audience_user_list_for_publisher, list_mounts());
  // Draws on all ingested datasets except the audiences, which reach it only through
  // compute_overlap. The requested audience comes in through generate_audience.json.
  add_computation("create_audience_user_list", scripts().create_audience_user_list,
                  media::mount_list(mount_node("compute_overlap"), mount_node("ingest_matching"),
                                    mount_node("ingest_demographics"), mount_node("ingest_segments"),
                                    mount_node("ingest_embeddings"), package_mount(),
                                    mount_node("generate_audience.json"),
                                    mount_node("compute_relevant_users"), config_mount()));
  add_computation("run_create_audience_user_list", scripts().run_create_audience_user_list,
                  media::mount_list(mount_node("create_audience_user_list")));
  const auto estimate_mounts = [] {
    return media::mount_list(mount_node("create_audience_user_list"), mount_node("audiences.json"),
                             mount_node("generate_audience.json"), package_mount(),
                             config_mount());
  };
  add_computation("estimate_audience_size_for_advertiser",
                  scripts().estimate_audience_size_for_advertiser, estimate_mounts());
  add_computation("estimate_audience_size_for_publisher",
                  scripts().estimate_audience_size_for_publisher, estimate_mounts());
  if (download) {
    add_computation("get_audience_user_list_for_advertiser",
                    scripts().get_audience_user_list_for_advertiser, list_mounts());
  }
}

// Runs the build steps in the order the room lists its nodes, so moving a call changes the
// compiled room. The feature switches are read here and decide whole blocks; only finer choices,
// such as the extra overlap mount, are left to the blocks.
void AbMediaCompiler::add_compute_nodes() {
  const media::Features features = feature_list();
  add_script_configuration(*this, compute->model_evaluation);
  // Encoded from a view of the embedded archive, not from a copy of it.
  media::add_static_text_node(*this, "vx_media_dcr", assets::get(profile_->package));
  // Both enclave specifications are registered under their ids before the first container is
  // added.
  media::add_attestation_specification(*this, compute->driver_enclave_specification,
                                       driver_attestation_id);
  media::add_attestation_specification(*this, compute->python_enclave_specification,
                                       python_attestation_id);
  add_datasets();
  add_ingestion_nodes();
  add_room_computations();

  const bool lookalike = media::enable_lookalike_audiences(features);
  const bool download = media::enable_advertiser_audience_download(features);
  if (lookalike) add_lookalike_block(download);
  if (media::enable_insights(features)) {
    add_computation("compute_insights", scripts().compute_insights,
                    media::mount_list(mount_node("compute_relevant_users"),
                                      mount_node("compute_overlap"), mount_node("ingest_matching"),
                                      mount_node("ingest_demographics"),
                                      mount_node("ingest_segments"), package_mount(),
                                      config_mount()));
  }
  // Any one of the three features brings the block in, once. A room with lookalike audiences alone
  // gets both blocks, one with remarketing alone gets only this one, and a room with none of the
  // three gets neither.
  if (lookalike || media::enable_remarketing(features) ||
      media::enable_ruled_based_audiences(features)) {
    add_audience_block(download);
  }
  // The report is a container as well, so it has to be added before the debug companions to be
  // covered by them.
  if (media::enable_model_performance_evaluation(features)) {
    add_computation("retrieve_model_quality_report", scripts().retrieve_model_quality_report,
                    media::mount_list(mount_node("score_users_for_model_evaluation"),
                                      package_mount()));
  }
  if (media::enable_debug_mode(features)) {
    // The companions cover the containers made so far, not each other.
    add_debug_companions();
    // Comes before add_permission_groups because permissions keep grant order: the companions'
    // grants lead each role's list.
    grants::add_debug_companion_grants(*this);
  }
  add_permission_groups();
  media::add_authentication_method(*this, compute->authentication_root_certificate_pem);
}

// Builds the room in memory. The nodes come first because adding them also collects the grants
// from which the participants' permissions are made.
dr::DataRoom compile(const Record& compute, const std::vector<std::string>& features,
                     const media::ConsumerRequirements& consumes, const Profile& profile) {
  AbMediaCompiler compiler(compute, features, consumes, profile);
  compiler.add_compute_nodes();
  return media::room_with_participants(media::members_of(compute), compiler);
}

// Follows the same steps as compile but writes the room while building it: head, nodes, then
// participants. The members are worked out once, as both the head and the participants need them.
proto::EncodedBytes compile_encoded(const Record& compute, const std::vector<std::string>& features,
                                    const media::ConsumerRequirements& consumes,
                                    const Profile& profile) {
  const media::RoomMembers members = media::members_of(compute);
  return media::write_room(media::room_head(members), [&](dr::DataRoomWriter& writer) {
    AbMediaCompiler compiler(compute, features, consumes, profile);
    // Has to be set before the first node is added, so that the whole graph goes through the
    // writer.
    compiler.writer = &writer;
    compiler.add_compute_nodes();
    // Must stay last: the permissions are complete only once add_compute_nodes has added its
    // grants.
    media::write_participants(members, compiler);
  });
}

}  // namespace tzr::audience_builder::v0_to_v1
