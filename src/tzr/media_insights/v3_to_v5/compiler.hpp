#pragma once
// The media insights compiler of compute versions v3, v4 and v5: the media
// compiler state with the node builders, feature switches and node graph
// these versions share, and compile, which turns a stored compute record into
// the platform's room. What differs between the three is a Profile: the run
// scripts and package they ship, the dataset validation generation, and
// whether the data-heavy containers ask for extra memory.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tzr/media/compiler_state.hpp"
#include "tzr/media/features.hpp"
#include "tzr/media/nodes.hpp"
#include "tzr/media/permissions.hpp"
#include "tzr/media/validation_configs.hpp"
#include "tzr/media_insights/compatibility.hpp"
#include "tzr/assets/assets.hpp"
#include "tzr/media_insights/compute.hpp"
#include "tzr/proto/data_room/compute_node.hpp"
#include "tzr/proto/data_room/data_room.hpp"
#include "tzr/proto/workers/container.hpp"

namespace tzr::media_insights::v3_to_v5 {

using media::ContainerParts;
using media::kConfigurationMount;
using media::kPackageMount;
using media::MountViews;
using media::node_mount;
// The permission builders the grants use: P::execute_compute and the others.
namespace P = media::P;
// The validation configuration of the advertiser's "audiences" dataset.
using media::advertiser_validation_config;

using media::ModelEvaluationConfig;
using format_types::v0::FormatType;

// The compiler reads every version's record in the latest key table: the
// keys are the same, and an older record is carried over into it.
using Record = v5::MediaInsightsComputeV5;

// The run scripts of a version, one per node that runs a script.
struct Scripts {
  assets::AssetKey ingest_demographics;
  assets::AssetKey ingest_segments;
  assets::AssetKey ingest_embeddings;
  assets::AssetKey ingest_audiences;
  assets::AssetKey ingest_matching;
  assets::AssetKey compute_relevant_users;
  assets::AssetKey overlap_basic;
  assets::AssetKey compute_overlap_statistics;
  assets::AssetKey prepare_training_data;
  assets::AssetKey score_users;
  assets::AssetKey score_users_for_model_evaluation;
  assets::AssetKey persist_lookalike_audience_users;
  assets::AssetKey compute_insights;
  assets::AssetKey get_audiences_for_advertiser;
  assets::AssetKey get_audiences_for_publisher;
  assets::AssetKey compute_available_audiences;
  assets::AssetKey get_audience_user_list;
  assets::AssetKey get_audience_user_list_for_advertiser;
  assets::AssetKey retrieve_model_quality_report;
};

// What one version of the generation builds differently.
struct Profile {
  Scripts scripts;
  assets::AssetKey package;  // the script package archive
  // v3 validates the audiences with the CSV pipeline of validation v2 and
  // reads SQLite files, for which its ingestion and analysis containers ask
  // for extra memory; later versions validate with validation v6 into
  // Parquet and leave the memory to the platform.
  bool sqlite_engine;
};

class MediaInsightsCompiler : public media::Compiler<Record> {
 public:
  MediaInsightsCompiler(const Record& compute, const std::vector<std::string>& features,
                        const compatibility::ConsumerRequirements& consumes,
                        const Profile& profile)
      : media::Compiler<Record>(compute, features, consumes), profile(&profile) {}

  // Feature switches: the shared ones, and this version's own.
  static bool enable_insights(media::Features features) { return media::enable_insights(features); }
  static bool enable_data_partner(media::Features features) {
    return media::enable_data_partner(features);
  }
  static bool enable_advertiser_audience_download(media::Features features) {
    return media::enable_advertiser_audience_download(features);
  }
  static bool enable_lookalike(media::Features features);
  static bool enable_retargeting(media::Features features);
  static bool enable_exclusion_targeting(media::Features features);
  // Model evaluation scores the lookalike model, so it needs lookalike too.
  static bool enable_model_performance_evaluation(media::Features features);

  using media::CompilerState::add_static_node;
  // A static node serving text: a run script, an embedded asset, a file.
  void add_static_node(std::string id, std::string_view content) {
    media::add_static_text_node(*this, std::move(id), content);
  }

  // Node builders; each appends to the element list.
  void add_container_node(const ContainerParts& node);
  void add_ingestion_node(std::string_view name, assets::AssetKey script, std::string_view dataset,
                          bool validated);
  void add_ingest_matching_node();
  void add_report_node();
  void add_persist_lookalike_audience_users_node();
  void add_retrieve_model_quality_report();
  void add_get_audience_user_list_for_advertiser_node();

  // Every element of the room but the user permissions, and the role lists.
  void add_compute_nodes();

 private:
  bool has_feature(std::string_view feature) const;
  // The audience a user-list computation is run for, given with each run.
  void add_requested_audience_parameter();
  void add_script_configuration();
  void add_dataset_leaf(std::string id, bool is_required, bool rate_limited);
  void add_datasets();
  void add_ingestion_nodes();
  // A computation N: its run script as the static node N + "_script.py",
  // then its container, which mounts the script first.
  void add_run_script(std::string_view name, assets::AssetKey script);
  void add_run_container(std::string_view name, const MountViews& inputs,
                         bool standard_memory = true);
  void add_computation(std::string_view name, assets::AssetKey script, const MountViews& inputs,
                       bool standard_memory = true);
  void add_computations();
  void add_role_permissions();
  // The containers of the SQLite engine that hold whole datasets in memory.
  bool standard_memory() const { return !profile->sqlite_engine; }

  const Profile* profile;
};

// The room of a stored compute record of the generation. Throws CompileError.
proto::data_room::DataRoom compile(const Record& compute, std::vector<std::string> features,
                                   compatibility::ConsumerRequirements consumes,
                                   const Profile& profile);
// The same room's framed encoding, each element written as it is built.
proto::EncodedBytes compile_encoded(const Record& compute, const std::vector<std::string>& features,
                                    const compatibility::ConsumerRequirements& consumes,
                                    const Profile& profile);

}  // namespace tzr::media_insights::v3_to_v5
