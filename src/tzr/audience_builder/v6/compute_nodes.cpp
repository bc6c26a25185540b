// The node graph of an audience builder room, in the order the platform
// receives it: the script configuration, the Python environment, the script
// package, the enclaves, the datasets with their validation, the room's own
// computations, the computations its features switch on, the debug
// companions, the grants and the authentication method.

#include <optional>
#include <string>
#include <utility>

#include "tzr/assets/assets.hpp"
#include "tzr/audience_builder/script_configuration.hpp"
#include "tzr/audience_builder/v6/compiler.hpp"
#include "tzr/core/error.hpp"
#include "tzr/json/codec.hpp"
#include "tzr/media/feature_names.hpp"
#include "tzr/media/nodes.hpp"
#include "tzr/media/participants.hpp"
#include "tzr/media/room_output.hpp"
#include "tzr/media/script_configs.hpp"
#include "tzr/media/validation_configs.hpp"
#include "tzr/validation/env/python_env.hpp"
#include "tzr/validation/v11/validation.hpp"

namespace tzr::audience_builder::v6 {

namespace dr = proto::data_room;

namespace {

// The room's environment installs the model library the scoring scripts use.
constexpr std::string_view PYTHON_ENV_REQUIREMENTS =
    "# Last version that works with typing_extensions v4.7.1.\n"
    "# With version 30.1.0 or later they start importinv ReadOnly from typing_extensions\n"
    "# which does not exist in v4.7.1\n"
    "howso-engine==30.0.8";

// The path is where the container sees the input, the node is whose output appears there:
// mount("ingest_matching", "matching_validation") shows the result of matching_validation as
// ingest_matching.
MountPoint mount(std::string path, std::string node) {
  return {.path = std::move(path), .dependency = std::move(node)};
}

}  // namespace

// profile_ is a reference, not a copy, so the profile must outlive the compiler, and its scripts
// pointer must be set because scripts() dereferences it.
AbMediaCompilerV6::AbMediaCompilerV6(const AbMediaComputeV6& compute,
                                     const std::vector<std::string>& features,
                                     const media::ConsumerRequirements& consumes,
                                     const Profile& profile)
    : media::Compiler<AbMediaComputeV6>(compute, features, consumes), profile_(profile) {}

void AbMediaCompilerV6::add_script_configuration() {
  // The namespace qualifier is needed: inside the class the bare name finds this member, which
  // hides the free function.
  audience_builder::add_script_configuration(*this, compute->model_evaluation);
}

// Appends, for each validated dataset, its leaf followed by its validation nodes, then the two
// leaves that get no validation here.
void AbMediaCompilerV6::add_datasets() {
  // Hashed matching ids are validated as hashes whatever their source format.
  const FormatType matching_id_format =
      compute->hash_matching_id_with ? FormatType::HashSha256Hex : compute->matching_id_format;
  // Each pair is a dataset name and whether it is required. The array runs parallel to configs
  // below, and the loop takes its bound from this one, so an entry added here needs its config at
  // the same index, or the loop reads past the end of configs.
  const std::pair<const char*, bool> datasets[] = {
      {"audiences", true}, {"matching", true}, {"segments", false}, {"demographics", false}};
  const media::ValidationConfig configs[] = {
      media::advertiser_validation_config_with_unique_key(matching_id_format),
      media::matching_validation_config(matching_id_format, std::nullopt),
      media::segments_validation_config(), media::demographics_validation_config()};

  // Stays empty unless the feature is on. A window of 3600 seconds with a count of 5 then allows
  // five executions per 3600-second window. The same limit goes to the four validated datasets and
  // to embeddings.
  std::optional<dr::WindowRateLimitingConfig> rate_limit;
  if (media::enable_rate_limiting_on_publish_dataset(feature_list())) {
    rate_limit = dr::WindowRateLimitingConfig{
        .time_window_seconds = compute->rate_limit_publish_data_window_seconds,
        .num_max_executions = compute->rate_limit_publish_data_num_per_window};
  }
  const bool drop_invalid_rows = has(media::kEnableDropInvalidRows);
  for (std::size_t i = 0; i < std::size(datasets); ++i) {
    const auto [name, required] = datasets[i];
    media::add_dataset_leaf(*this, name, required, rate_limit);
    // For i = 1 this pairs "matching" with the matching config. Parquet output is requested for
    // every dataset, while dropping invalid rows depends on the feature.
    auto request = validation_request(name, configs[i]);
    request.should_write_parquet = true;
    request.should_drop_invalid_rows = drop_invalid_rows;
    // The profile decides which generation builds these nodes, for instance v9 for v4 rooms and
    // v11 for v6. The computations mount the results by node id, such as "matching_validation", so
    // a generation has to keep those ids.
    profile_.add_nodes_for_validation(elements, request);
  }
  media::add_dataset_leaf(*this, "embeddings", false, rate_limit);
  // The room's audiences document, which advertisers and agencies edit; it is
  // no published dataset.
  media::add_dataset_leaf(*this, "audiences.json", false, std::nullopt);
}

void AbMediaCompilerV6::add_room_computations() {
  // Each call builds a fresh mount point, so several computations can take the same input under
  // the same path.
  const auto matching = [] { return mount("ingest_matching", "matching_validation"); };
  const auto segments = [] { return mount("ingest_segments", "segments_validation"); };
  const auto package = [] { return mount("vx_media_dcr.tar.gz", "vx_media_dcr"); };
  const auto config = [] { return mount("config.json", "config.json"); };
  add_computation(
      "compute_relevant_users", scripts().compute_relevant_users,
      {mount("ingest_embeddings", "ingest_embeddings"), segments(), matching(), package()});
  add_computation("compute_overlap", scripts().compute_overlap,
                  {matching(), mount("ingest_audiences", "audiences_validation"), package()});
  // Works on the output of compute_overlap rather than on the datasets, so the dependency must
  // match the node id given to the computation above.
  add_computation("compute_overlap_statistics", scripts().compute_overlap_statistics,
                  {mount("compute_overlap", "compute_overlap"), package(), config()});
  add_computation(
      "get_data_attributes", scripts().get_data_attributes,
      {mount("ingest_demographics", "demographics_validation"), segments(), package(), config()});
}

// Appends the fixed part of the graph first, then what the features switch on, then the grants.
// The order of calls is the order of the elements in the room, so moving a call changes the
// compiled room.
void AbMediaCompilerV6::add_compute_nodes() {
  const media::Features features = feature_list();
  add_script_configuration();
  // Refers to both enclaves by attestation id, although their specification nodes are appended
  // further down; the same id members must be used in both places.
  validation::env::add_python_env_creation(PYTHON_ENV_ID, elements, PYTHON_ENV_REQUIREMENTS,
                                           driver_attestation_id, driver_worker_protocol,
                                           python_attestation_id, python_worker_protocol,
                                           std::nullopt, std::nullopt);
  // The archive varies with the profile but its node id does not, so the mounts of "vx_media_dcr"
  // hold for every version.
  const std::string_view archive = assets::get(profile_.package);
  // Encoded from a view of the embedded archive, not from a copy of it.
  media::add_static_text_node(*this, "vx_media_dcr", archive);
  media::add_attestation_specification(*this, compute->driver_enclave_specification,
                                       driver_attestation_id);
  media::add_attestation_specification(*this, compute->python_enclave_specification,
                                       python_attestation_id);
  add_datasets();
  add_ingestion_node();
  add_room_computations();
  add_environment_report_grant();

  const bool lookalike = media::enable_lookalike_audiences(features);
  const bool download = media::enable_advertiser_audience_download(features);
  // A lookalike room gets these nodes in addition to the common audience nodes below, whose
  // condition includes lookalike. With only lookalike and download on, both blocks run and each
  // adds its advertiser list node.
  if (lookalike) {
    add_prepare_user_data_node();
    add_score_users_node();
    add_score_users_for_model_evaluation();
    add_compute_estimate_audience_size_for_advertiser_lal();
    add_compute_estimate_audience_size_for_publisher_lal();
    add_compute_lookalike_audience_statistics();
    add_get_audience_user_list_lal_node();
    add_create_audience_user_list_lal_node();
    add_run_create_audience_user_list_lal_node();
    if (download) add_get_audience_user_list_for_advertiser_lal_node();
  }
  if (media::enable_insights(features)) add_compute_insights_node();
  // Any one of the three audience kinds is enough, and the nodes are added once however many are
  // on. Download is not among them: alone it adds nothing, as it is tested only inside this block
  // and the lookalike one.
  if (media::enable_remarketing(features) || lookalike ||
      media::enable_ruled_based_audiences(features)) {
    add_parameter_nodes();
    add_get_audiences_nodes();
    add_get_audience_user_list_node();
    add_create_audience_user_list_node();
    add_run_create_audience_user_list_node();
    add_compute_estimate_audience_size_for_advertiser();
    add_compute_estimate_audience_size_for_publisher();
    if (download) add_get_audience_user_list_for_advertiser_node();
  }
  if (media::enable_model_performance_evaluation(features)) add_retrieve_model_quality_report();

  // Must stay below the last computation; a container added after this block would have no debug
  // companion.
  if (media::enable_debug_mode(features)) {
    // The companions cover the containers made so far, not each other.
    add_debug_companions();
    add_debug_permission_blocks();
  }
  // Runs with or without debug mode; in a debug room these grants follow the debug ones.
  add_permission_blocks();
  media::add_authentication_method(*this, compute->authentication_root_certificate_pem);
}

// The nodes are built before the participants are attached, because add_compute_nodes also fills
// the role lists from which the participants get their grants.
dr::DataRoom compile_with_profile(const AbMediaComputeV6& compute,
                                  const std::vector<std::string>& features,
                                  const media::ConsumerRequirements& consumes,
                                  const Profile& profile) {
  AbMediaCompilerV6 compiler(compute, features, consumes, profile);
  compiler.add_compute_nodes();
  return media::room_with_participants(media::members_of(compute), compiler);
}

proto::EncodedBytes compile_encoded_with_profile(const AbMediaComputeV6& compute,
                                                 const std::vector<std::string>& features,
                                                 const media::ConsumerRequirements& consumes,
                                                 const Profile& profile) {
  // Taken before writing starts, since the room head needs the members first and the participants
  // need them again at the end.
  const media::RoomMembers members = media::members_of(compute);
  return media::write_room(media::room_head(members), [&](dr::DataRoomWriter& writer) {
    AbMediaCompilerV6 compiler(compute, features, consumes, profile);
    // Has to be set before the first node is added, as it makes the builders write each element
    // out while the room is built. The participants follow last, once the role lists are complete.
    compiler.writer = &writer;
    compiler.add_compute_nodes();
    media::write_participants(members, compiler);
  });
}

namespace {
// Leaves both flags false, so the data partner gets no ingestion report grants and the datasets
// share one validation environment.
constexpr Profile kV6{.add_nodes_for_validation = validation::v11::add_nodes_for_validation,
                      .package = "media/vx_media_dcr_audience_builder.tar.gz",
                      .scripts = &kRunScripts};
}  // namespace

dr::DataRoom compile(const AbMediaComputeV6& compute, const std::vector<std::string>& features,
                     const media::ConsumerRequirements& consumes) {
  // A v6 record is already the type the compiler takes, so it needs no carry_over as v4 and v5
  // records do.
  return compile_with_profile(compute, features, consumes, kV6);
}

proto::EncodedBytes compile_encoded(const AbMediaComputeV6& compute,
                                    const std::vector<std::string>& features,
                                    const media::ConsumerRequirements& consumes) {
  return compile_encoded_with_profile(compute, features, consumes, kV6);
}

}  // namespace tzr::audience_builder::v6
