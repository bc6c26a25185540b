#pragma once
// The audience builder compiler of compute versions v2 to v6: the media
// compiler state with this generation's node builders, its node graph and its
// grants. The versions differ only in what their profile says: the validation
// generation of their datasets (v8 for v2, v9 for v3 and v4, v10 for v5, v11
// for v6), the script package and run scripts they ship, and whether the data
// partner's grants still name the audiences' ingestion report (v2, v3).
//
// Every computation is a Python run script held by the static node
// N + "_script.py", run by the Python enclave in the room's environment
// "vx_media_dcr_python" through a container node N with its own activation
// node N + "_env_activation_script"; so each builder appends, in order, the
// script node, the activation node and the container node.

#include <string>
#include <string_view>
#include <vector>

#include "tzr/assets/assets.hpp"
#include "tzr/audience_builder/v6/records.hpp"
#include "tzr/media/compiler_state.hpp"
#include "tzr/media/consumer_requirements.hpp"
#include "tzr/proto/data_room/data_room.hpp"
#include "tzr/proto/encoded_bytes.hpp"
#include "tzr/proto/workers/container.hpp"
#include "tzr/validation/shared/nodes.hpp"

namespace tzr::audience_builder::v6 {

using proto::workers::container::MountPoint;

// The room's Python environment, in which every run script runs.
inline constexpr std::string_view PYTHON_ENV_ID = "vx_media_dcr_python";

// One computation handed to add_container_node: its node id, the path of its
// run script inside the container and what it mounts under /input, in order.
struct ContainerNode {
  std::string name;
  std::string script_path;
  std::vector<MountPoint> mount_points;
};

// The run script of each computation.
struct RunScripts {
  assets::AssetKey ingest_embeddings;
  assets::AssetKey compute_relevant_users;
  assets::AssetKey compute_overlap;
  assets::AssetKey compute_overlap_statistics;
  assets::AssetKey get_data_attributes;
  assets::AssetKey prepare_user_data;
  assets::AssetKey compute_insights;
  assets::AssetKey create_audience_user_list;
  assets::AssetKey create_audience_user_list_lal;
  assets::AssetKey run_create_audience_user_list;
  assets::AssetKey score_users;
  assets::AssetKey score_users_for_model_evaluation;
  assets::AssetKey retrieve_model_quality_report;
  assets::AssetKey estimate_audience_size_for_advertiser;
  assets::AssetKey estimate_audience_size_for_advertiser_lal;
  assets::AssetKey estimate_audience_size_for_publisher;
  assets::AssetKey estimate_audience_size_for_publisher_lal;
  assets::AssetKey get_lookalike_audience_statistics_id;
  assets::AssetKey get_audience_user_list_for_publisher;
  assets::AssetKey get_audience_user_list_for_advertiser;
  assets::AssetKey get_audience_user_list_for_publisher_lal;
  assets::AssetKey get_audience_user_list_for_advertiser_lal;
  assets::AssetKey get_audiences_for_advertiser;
  assets::AssetKey get_audiences_for_publisher;
};

// The run scripts of compute v5 and v6.
extern const RunScripts kRunScripts;

// What a version of this generation sets.
struct Profile {
  validation::shared::Generation add_nodes_for_validation;
  assets::AssetKey package;
  const RunScripts* scripts;
  // The data partner may also run and read "ingest_audiences_report", a node
  // no room of the generation has; v2 and v3 rooms were published with these
  // grants.
  bool data_partner_reads_ingestion_report = false;
  // Each dataset's validation builds an environment of its own (generation
  // v8, audience builder v2), whose report the publisher reads, instead of
  // the one shared environment whose report every member reads.
  bool validation_environment_per_dataset = false;
};

class AbMediaCompilerV6 : public media::Compiler<AbMediaComputeV6> {
 public:
  AbMediaCompilerV6(const AbMediaComputeV6& compute, const std::vector<std::string>& features,
                    const media::ConsumerRequirements& consumes, const Profile& profile);

  // The activation node, then the container node; records N as a container
  // node. CompileError when the script path names no file.
  void add_container_node(ContainerNode node);

  // Node builders; each appends its script node, activation node and
  // container node.
  void add_ingestion_node();
  void add_prepare_user_data_node();
  void add_compute_insights_node();
  void add_create_audience_user_list_node();
  void add_create_audience_user_list_lal_node();
  void add_run_create_audience_user_list_node();
  void add_run_create_audience_user_list_lal_node();
  void add_score_users_node();
  void add_score_users_for_model_evaluation();
  void add_retrieve_model_quality_report();
  void add_compute_estimate_audience_size_for_advertiser();
  void add_compute_estimate_audience_size_for_advertiser_lal();
  void add_compute_estimate_audience_size_for_publisher();
  void add_compute_estimate_audience_size_for_publisher_lal();
  void add_compute_lookalike_audience_statistics();
  void add_get_audience_user_list_node();
  void add_get_audience_user_list_lal_node();
  void add_get_audience_user_list_for_advertiser_node();
  void add_get_audience_user_list_for_advertiser_lal_node();
  void add_get_audiences_nodes();

  // Every element of the room but the participants, and the role lists.
  void add_compute_nodes();

 private:
  bool has(std::string_view feature) const { return media::has_feature(feature_list(), feature); }
  const RunScripts& scripts() const { return *profile_.scripts; }
  // The script node `script_node` holding the asset, then the container N,
  // which mounts the script as `script_file` before `inputs`.
  void add_computation(std::string name, assets::AssetKey script, std::vector<MountPoint> inputs,
                       std::string_view script_file = "run.py",
                       std::string_view script_node_suffix = "_script.py");
  void add_script_configuration();
  void add_datasets();
  void add_room_computations();
  // Grants, in blocks: the environment report; the debug companions and
  // the validation containers; then the room's own.
  void add_environment_report_grant();
  void add_permission_blocks();
  void add_debug_permission_blocks();

  const Profile& profile_;
};

// The room of a stored v6 compute record. Throws CompileError.
proto::data_room::DataRoom compile(const AbMediaComputeV6& compute,
                                   const std::vector<std::string>& features,
                                   const media::ConsumerRequirements& consumes);

// The same graph for another version of the generation.
proto::data_room::DataRoom compile_with_profile(const AbMediaComputeV6& compute,
                                                const std::vector<std::string>& features,
                                                const media::ConsumerRequirements& consumes,
                                                const Profile& profile);

// The framed encodings of the same rooms, each element written into the
// output as it is built and each role's grants encoded once
// (media::write_room, media::write_participants). Throws CompileError.
proto::EncodedBytes compile_encoded(const AbMediaComputeV6& compute,
                                    const std::vector<std::string>& features,
                                    const media::ConsumerRequirements& consumes);
proto::EncodedBytes compile_encoded_with_profile(const AbMediaComputeV6& compute,
                                                 const std::vector<std::string>& features,
                                                 const media::ConsumerRequirements& consumes,
                                                 const Profile& profile);

}  // namespace tzr::audience_builder::v6
