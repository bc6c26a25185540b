// The rooms of the early lookalike node graph and what each one switches.

#include <optional>
#include <string>
#include <vector>

#include "tzr/lookalike_media/early/compiler.hpp"
#include "tzr/lookalike_media/versions.hpp"
#include "tzr/media/feature_names.hpp"
#include "tzr/media/features.hpp"
#include "tzr/validation/v1/validation.hpp"
#include "tzr/validation/v2/validation.hpp"

namespace tzr::lookalike_media {

namespace dr = proto::data_room;

namespace {

// The package of the rooms that ingest the audiences on their own.
constexpr early::Profile kPackage030{.archive_path = "vx_media_dcr-0.3.0.tar.gz",
                                     .package = "media/vx_media_dcr-0.3.0.tar.gz",
                                     .audiences_validation = &validation::v2::add_nodes_for_validation,
                                     .unique_audience_rows = false,
                                     .audiences_ingested_alone = true,
                                     .all_roles_run_audience_sizes = true,
                                     .agency_writes_activated_audiences = true,
                                     .overlap_script = "lookalike_media/early/overlap_basic.py",
                                     .consentless_insights_script =
                                         "lookalike_media/early/consentless_overlap_insights.py",
                                     .modelled_insights_script =
                                         "lookalike_media/early/modelled_audience_insights.py"};

// The packages of the first two legacy rooms, which ingest the audiences with
// the matching data.
constexpr early::Profile kPackage010{.archive_path = "vx_media_dcr-0.1.0.tar.gz",
                                     .package = "media/vx_media_dcr-0.1.0.tar.gz",
                                     .audiences_validation = &validation::v1::add_nodes_for_validation,
                                     .unique_audience_rows = true,
                                     .audiences_ingested_alone = false,
                                     .all_roles_run_audience_sizes = false,
                                     .agency_writes_activated_audiences = false,
                                     // Rounded overlap sizes beside the
                                     // overlap; no overlap threshold on the
                                     // statistics.
                                     .overlap_script = "lookalike_media/early/v0/overlap_basic.py",
                                     .consentless_insights_script =
                                         "lookalike_media/early/v0/consentless_overlap_insights.py",
                                     .modelled_insights_script =
                                         "lookalike_media/early/v0/modelled_audience_insights.py"};
// Stands between the other two. Like kPackage010 it ingests the audiences with the matching data
// and demands unique rows; like kPackage030 it uses the v2 validation, the full grants and the
// same script for the modelled insights. Its overlap and consentless scripts are its own, since
// they read the combined database.
constexpr early::Profile kPackage020{.archive_path = "vx_media_dcr-0.2.0.tar.gz",
                                     .package = "media/vx_media_dcr-0.2.0.tar.gz",
                                     .audiences_validation = &validation::v2::add_nodes_for_validation,
                                     .unique_audience_rows = true,
                                     .audiences_ingested_alone = false,
                                     .all_roles_run_audience_sizes = true,
                                     .agency_writes_activated_audiences = true,
                                     .overlap_script =
                                         "lookalike_media/early/matching_info/overlap_basic.py",
                                     .consentless_insights_script =
                                         "lookalike_media/early/matching_info/"
                                         "consentless_overlap_insights.py",
                                     .modelled_insights_script =
                                         "lookalike_media/early/modelled_audience_insights.py"};

// Works for any legacy record with the two boolean fields read here. No feature list is consulted,
// so these rooms take their switches from the stored record alone.
template <class Room>
early::Switches legacy_switches(const Room& room) {
  // An empty window leaves all six dataset leaves without a rate limit.
  return early::Switches{.dataset_window = std::nullopt,
                         .audit_log = room.enable_audit_log_retrieval,
                         .dev_computations = room.enable_dev_computations};
}

}  // namespace

namespace compute::v0 {

namespace {
// The opposite split to legacy_switches: the features say whether something is on, and the record
// only supplies the numbers of the rate limit.
early::Switches switches_of(const LookalikeMediaDcrComputeV0& record,
                            const std::vector<std::string>& features) {
  // Both grants stay off unless their feature is in the list, which an empty list shows: it yields
  // false for each.
  early::Switches switches{
      .dataset_window = std::nullopt,
      .audit_log = media::has_feature(features, media::kEnableAuditLogRetrieval),
      .dev_computations = media::has_feature(features, media::kEnableDevComputations)};
  // The record's numbers count only when the features enable the limit. With a window of 3600
  // seconds and 10 executions, an enabled room puts {3600, 10} on every leaf; otherwise the same
  // record leaves dataset_window empty and the two numbers are ignored.
  if (media::enable_rate_limiting_on_publish_dataset(features)) {
    switches.dataset_window =
        dr::WindowRateLimitingConfig{.time_window_seconds = record.rate_limit_publish_data_window_seconds,
                                     .num_max_executions = record.rate_limit_publish_data_num_per_window};
  }
  return switches;
}
}  // namespace

// The requirements stay unnamed because nothing here reads them: the graph follows from the
// record, the features and the profile. The Switches temporary lives to the end of the full
// expression, long enough for the pointer the compiler keeps to it.
dr::DataRoom compile_compute(const LookalikeMediaDcrComputeV0& record,
                             const std::vector<std::string>& features,
                             const feature::Requirements& /*requirements*/) {
  return early::compile_room(record, switches_of(record, features), kPackage030);
}

// Must pass the same switches and profile as compile_compute, or the two forms of one room would
// differ.
proto::EncodedBytes compile_compute_encoded(const LookalikeMediaDcrComputeV0& record,
                                            const std::vector<std::string>& features,
                                            const feature::Requirements& /*requirements*/) {
  return early::compile_room_encoded(record, switches_of(record, features), kPackage030);
}

}  // namespace compute::v0

namespace v0 {

// The profile with the most exceptions: v1 validation, audiences ingested with the matching data,
// "compute_audience_sizes" run by advertiser and agency only, and "activated_audiences.json"
// granted to the advertiser alone.
dr::DataRoom compile_lookalike_media_data_room_v0(const LookalikeMediaDataRoomV0& room) {
  return early::compile_room(room, legacy_switches(room), kPackage010);
}

// Pairs the record with the same profile as the function above; change both together.
proto::EncodedBytes compile_lookalike_media_data_room_v0_encoded(const LookalikeMediaDataRoomV0& room) {
  return early::compile_room_encoded(room, legacy_switches(room), kPackage010);
}

}  // namespace v0

namespace v1 {

// Room and package numbers are one apart: v0 uses 0.1.0, v1 uses 0.2.0 and v2 uses 0.3.0. Compared
// with v0, this room validates with v2 and has neither of the two narrowed grants.
dr::DataRoom compile_lookalike_media_data_room_v1(const LookalikeMediaDataRoomV1& room) {
  return early::compile_room(room, legacy_switches(room), kPackage020);
}

// Shares kPackage020 with the unencoded form, so an edit to that profile changes both.
proto::EncodedBytes compile_lookalike_media_data_room_v1_encoded(const LookalikeMediaDataRoomV1& room) {
  return early::compile_room_encoded(room, legacy_switches(room), kPackage020);
}

}  // namespace v1

namespace v2 {

// Shares kPackage030 with compute v0, so editing that profile changes both kinds of room. They
// differ in their switches: this room reads the grants from its record and never has a dataset
// window.
dr::DataRoom compile_lookalike_media_data_room_v2(const LookalikeMediaDataRoomV2& room) {
  return early::compile_room(room, legacy_switches(room), kPackage030);
}

// As in compile_lookalike_media_data_room_v2, the switches are a temporary that outlives the call,
// including the callback that writes the elements.
proto::EncodedBytes compile_lookalike_media_data_room_v2_encoded(const LookalikeMediaDataRoomV2& room) {
  return early::compile_room_encoded(room, legacy_switches(room), kPackage030);
}

}  // namespace v2

}  // namespace tzr::lookalike_media
