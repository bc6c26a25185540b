#pragma once
// Creating lookalike media rooms, as the version lists (versions.hpp) use it.
// A wrapped room of compute version N takes its features and requirements
// from the create form's switches and its matching-id settings; the version
// decides which switches exist (v0 has no debug, timer or model-evaluation
// features, only v3 has noisy outputs) and whether labs with several matching
// ids per user are accepted (v1 on). A legacy room (v0 to v2) is created as
// given; it carries no feature list or requirements of its own, both are
// derived from it when asked.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tzr/feature/requirements.hpp"
#include "tzr/lookalike_media/records.hpp"
#include "tzr/media/feature_names.hpp"
#include "tzr/media/versions.hpp"

namespace tzr::lookalike_media {

// What every lookalike room needs of its data lab.
feature::Requirements consumer_requirements(FormatType format,
                                            std::optional<HashingAlgorithm> hashing,
                                            bool multiple_matching_ids);

// The one feature of every legacy room.
std::vector<std::string> legacy_features();

// A wrapped room's compute version N, created by this build.
template <int N, class Record, class Form>
struct CreatedCompute {
  using Compute = Record;
  using Create = Form;

  static std::vector<std::string> features_of(const Form& form) {
    std::vector<std::string> features;
    if (form.enable_audit_log_retrieval) features.emplace_back(media::kEnableAuditLogRetrieval);
    if (form.enable_dev_computations) features.emplace_back(media::kEnableDevComputations);
    if (form.enable_rate_limiting_on_publish_dataset.value_or(true)) {
      features.emplace_back(media::kEnableRateLimitingOnPublishDataset);
    }
    if (N >= 1) {
      features.emplace_back(media::kEnableTimerReport);
      if (form.model_evaluation) features.emplace_back(media::kEnableModelPerformanceEvaluation);
      if (form.enable_debug_mode) features.emplace_back(media::kEnableDebugMode);
    }
    features.emplace_back(media::kGenerateInsightsComputation);
    if (N == 3) features.emplace_back(media::kNoisyOutputs);
    return features;
  }

  static media::CreatedRoom<Record, feature::Requirements> create(Form form) {
    media::CreatedRoom<Record, feature::Requirements> room;
    room.features = features_of(form);
    room.consumes =
        consumer_requirements(form.matching_id_format, form.hash_matching_id_with, N >= 1);
    Record& record = room.compute;
    record.id = std::move(form.id);
    record.name = std::move(form.name);
    record.main_publisher_email = std::move(form.main_publisher_email);
    record.main_advertiser_email = std::move(form.main_advertiser_email);
    record.publisher_emails = std::move(form.publisher_emails);
    record.advertiser_emails = std::move(form.advertiser_emails);
    record.observer_emails = std::move(form.observer_emails);
    record.agency_emails = std::move(form.agency_emails);
    record.enable_debug_mode = form.enable_debug_mode;
    record.matching_id_format = form.matching_id_format;
    record.hash_matching_id_with = form.hash_matching_id_with;
    record.model_evaluation = std::move(form.model_evaluation);
    record.authentication_root_certificate_pem =
        std::move(form.authentication_root_certificate_pem);
    record.driver_enclave_specification = std::move(form.driver_enclave_specification);
    record.python_enclave_specification = std::move(form.python_enclave_specification);
    record.rate_limit_publish_data_window_seconds =
        form.rate_limit_publish_data_window_seconds.value_or(media::kDefaultRateLimitWindowSeconds);
    record.rate_limit_publish_data_num_per_window =
        form.rate_limit_publish_data_num_per_window.value_or(media::kDefaultRateLimitNumPerWindow);
    return room;
  }
};

// A legacy room version: its creation parameters are the room itself.
template <class Room>
struct LegacyRoomVersion {
  using Compute = Room;
  using Create = Room;

  static Room create(Room room) { return room; }
  static std::vector<std::string> features(const Room&) { return legacy_features(); }
  static feature::Requirements requirements(const Room& room) {
    return consumer_requirements(room.matching_id_format, room.hash_matching_id_with, false);
  }
};

}  // namespace tzr::lookalike_media
