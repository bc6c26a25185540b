#pragma once
// Lookalike compute versions v1, v2 and v3. All build the same node graph from
// records with the same keys; a version's profile names what differs: whether
// the activated audiences leaf is rate limited with the datasets, the script
// package archive, the two insight scripts (v1 and v2 round counts and add no
// noise, v3 adds noise) and the scoring script (v2 reads the configuration
// file itself and hands it to the package).
//
//   DataRoom room = compute::v3::compile_compute(record, features, requirements);

#include <string>
#include <string_view>
#include <vector>

#include "tzr/assets/assets.hpp"
#include "tzr/feature/requirements.hpp"
#include "tzr/lookalike_media/records.hpp"
#include "tzr/media/compiler_state.hpp"
#include "tzr/media/feature_names.hpp"
#include "tzr/media/features.hpp"
#include "tzr/media/nodes.hpp"
#include "tzr/proto/data_room/data_room.hpp"
#include "tzr/proto/encoded_bytes.hpp"

namespace tzr::lookalike_media::compute {

struct Profile {
  bool rate_limit_activated_audiences;
  assets::AssetKey package;
  assets::AssetKey consentless_overlap_insights;
  assets::AssetKey modelled_audience_insights;
  assets::AssetKey score_users;
};

// Feature switches of both versions: exact comparison of whole items.
inline bool enable_audit_log_retrieval(media::Features f) {
  return media::has_feature(f, media::kEnableAuditLogRetrieval);
}
inline bool enable_model_performance_evaluation(media::Features f) {
  return media::has_feature(f, media::kEnableModelPerformanceEvaluation);
}
inline bool enable_dev_computations(media::Features f) {
  return media::has_feature(f, media::kEnableDevComputations);
}
inline bool enable_debug_mode(media::Features f) { return media::enable_debug_mode(f); }

// The computations that get a container log and a timer report in debug mode.
std::vector<std::string> debug_list(media::Features features);

// The state of one compile: the shared media state, the record, and the
// version's profile. The record and requirements are the caller's.
template <class Record>
class LookalikeMediaDcrComputeCompiler : public media::CompilerState {
 public:
  LookalikeMediaDcrComputeCompiler(const Record& record, const std::vector<std::string>& features,
                                   const feature::Requirements& requirements,
                                   const Profile& profile)
      : media::CompilerState(features, record.driver_enclave_specification,
                             record.python_enclave_specification),
        compute(&record),
        requirements(&requirements),
        profile(&profile) {}

  const Record* compute;
  const feature::Requirements* requirements;  // not read by v1 and v3
  const Profile* profile;

  // Every element of the room but the user permissions, and the role lists.
  // Throws CompileError.
  void add_compute_nodes();

  // Builders; each appends to the element list.
  void add_ingestion_node(std::string_view name, std::string_view script, std::string_view dataset,
                          bool validated);
  void add_ingest_matching_node();
  void add_report_node();
  void add_retrieve_model_quality_report();
  void add_modelled_audience_insight_nodes();
  void add_activated_audiences_nodes();

 private:
  bool enable_logs() const { return enable_debug_mode(feature_list()); }
  void add_datasets();
  void add_script_configuration();
  // A computation C: its script as the static node C + "_script.py", then
  // its container, which mounts the script first as `script_file`.
  void add_computation(std::string_view name, std::string_view script,
                       std::vector<media::MountPoint> mounts, bool light,
                       std::string_view script_file = "run.py");
  void add_run_container(std::string_view name, std::vector<media::MountPoint> mounts, bool light,
                         std::string_view script_file);
  void add_debug_companions_of(const std::vector<std::string>& ids);
  void add_role_permissions();
};

// The room of one stored compute record. Throws CompileError.
template <class Record>
proto::data_room::DataRoom compile_with_profile(const Record& record,
                                                const std::vector<std::string>& features,
                                                const feature::Requirements& requirements,
                                                const Profile& profile);
// The same room's framed encoding, each element written as it is built.
template <class Record>
proto::EncodedBytes compile_encoded_with_profile(const Record& record,
                                                 const std::vector<std::string>& features,
                                                 const feature::Requirements& requirements,
                                                 const Profile& profile);

}  // namespace tzr::lookalike_media::compute

namespace tzr::lookalike_media::compute::v1 {
proto::data_room::DataRoom compile_compute(const LookalikeMediaDcrComputeV1& record,
                                           const std::vector<std::string>& features,
                                           const feature::Requirements& requirements);
proto::EncodedBytes compile_compute_encoded(const LookalikeMediaDcrComputeV1& record,
                                            const std::vector<std::string>& features,
                                            const feature::Requirements& requirements);
}  // namespace tzr::lookalike_media::compute::v1

namespace tzr::lookalike_media::compute::v2 {
proto::data_room::DataRoom compile_compute(const LookalikeMediaDcrComputeV2& record,
                                           const std::vector<std::string>& features,
                                           const feature::Requirements& requirements);
proto::EncodedBytes compile_compute_encoded(const LookalikeMediaDcrComputeV2& record,
                                            const std::vector<std::string>& features,
                                            const feature::Requirements& requirements);
}  // namespace tzr::lookalike_media::compute::v2

namespace tzr::lookalike_media::compute::v3 {
proto::data_room::DataRoom compile_compute(const LookalikeMediaDcrComputeV3& record,
                                           const std::vector<std::string>& features,
                                           const feature::Requirements& requirements);
proto::EncodedBytes compile_compute_encoded(const LookalikeMediaDcrComputeV3& record,
                                            const std::vector<std::string>& features,
                                            const feature::Requirements& requirements);
}  // namespace tzr::lookalike_media::compute::v3
