#pragma once
// The media insights v5 compiler: the media compiler state with the node
// builders, feature switches and node graph that only this version uses, and
// compile, which turns a stored v5 compute record into the platform's room.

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
#include "tzr/media_insights/v5/records.hpp"
#include "tzr/proto/data_room/compute_node.hpp"
#include "tzr/proto/data_room/data_room.hpp"
#include "tzr/proto/workers/container.hpp"

namespace tzr::media_insights::v5 {

using media::configuration_mount;
using media::ContainerNode;
using media::mount_list;
using media::mount_node;
using media::MountPoint;
using media::package_mount;
// The permission builders the grants use: P::execute_compute and the others.
namespace P = media::P;
// The validation configuration of the advertiser's "audiences" dataset.
using media::advertiser_validation_config;

class MediaInsightsCompilerV5 : public media::Compiler<MediaInsightsComputeV5> {
 public:
  using media::Compiler<MediaInsightsComputeV5>::Compiler;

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
  void add_container_node(ContainerNode node);
  void add_ingestion_node(std::string_view name, std::string_view script, std::string_view dataset,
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
  void add_run_script(std::string_view name, std::string_view script);
  void add_run_container(std::string_view name, std::vector<MountPoint> mounts);
  void add_computation(std::string_view name, std::string_view script,
                       std::vector<MountPoint> mounts);
  void add_computations();
  void add_role_permissions();
};

// The room of a stored v5 compute record. Throws CompileError.
proto::data_room::DataRoom compile(const MediaInsightsComputeV5& compute,
                                   std::vector<std::string> features,
                                   compatibility::ConsumerRequirements consumes);

}  // namespace tzr::media_insights::v5
