#pragma once
// The records of lookalike media rooms: the flat legacy rooms (v0 to v2,
// which are also their own creation parameters), the stored compute records
// of a wrapped room (v0 to v3) and the create forms of those computes.
//
// Key tables (JSON order, and the order of the positional array form):
//   LegacyRoom<Name>          19 keys; the front reads only the matching-id keys
//   ComputeRecord<Name, true> 17 keys (v1 to v3); <Name, false> 15 keys (v0,
//                             without "enableDebugMode" and "modelEvaluation")
//   CreateCompute<Name, true> 20 keys (v1 to v3); <Name, false> 18 keys (v0)
// Absent rate-limit numbers of a stored record read as 604800 and 10 (also
// when left off the end of the array form); a create form keeps them absent,
// and creation stores the same defaults.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tzr/core/fixed_name.hpp"
#include "tzr/elements/enclave_specification.hpp"
#include "tzr/format_types/v0.hpp"
#include "tzr/json/codec.hpp"
#include "tzr/media/compute_record.hpp"
#include "tzr/media/create_form.hpp"
#include "tzr/media/model_evaluation.hpp"

namespace tzr::lookalike_media {

using format_types::v0::FormatType;
using format_types::v0::HashingAlgorithm;
using media::ModelEvaluationConfig;
using media::ModelEvaluationType;

template <FixedName Name>
struct LegacyRoom {
  std::string id;
  std::string name;
  std::string main_publisher_email;
  std::string main_advertiser_email;
  std::vector<std::string> publisher_emails;
  std::vector<std::string> advertiser_emails;
  std::vector<std::string> observer_emails;
  std::vector<std::string> agency_emails;
  bool enable_download_by_publisher = false;
  bool enable_download_by_advertiser = false;
  bool enable_download_by_agency = false;
  bool enable_overlap_insights = false;
  bool enable_audit_log_retrieval = false;
  bool enable_dev_computations = false;
  std::string authentication_root_certificate_pem;
  EnclaveSpecificationV0 driver_enclave_specification;
  EnclaveSpecificationV0 python_enclave_specification;
  FormatType matching_id_format = FormatType::String;
  std::optional<HashingAlgorithm> hash_matching_id_with;

  bool operator==(const LegacyRoom&) const = default;
  static constexpr auto json_schema() {
    using S = LegacyRoom;
    return json::record(
        Name.view(), json::field("id", &S::id), json::field("name", &S::name),
        json::field("mainPublisherEmail", &S::main_publisher_email),
        json::field("mainAdvertiserEmail", &S::main_advertiser_email),
        json::field("publisherEmails", &S::publisher_emails),
        json::field("advertiserEmails", &S::advertiser_emails),
        json::field("observerEmails", &S::observer_emails),
        json::field("agencyEmails", &S::agency_emails),
        json::field("enableDownloadByPublisher", &S::enable_download_by_publisher),
        json::field("enableDownloadByAdvertiser", &S::enable_download_by_advertiser),
        json::field("enableDownloadByAgency", &S::enable_download_by_agency),
        json::field("enableOverlapInsights", &S::enable_overlap_insights),
        json::field("enableAuditLogRetrieval", &S::enable_audit_log_retrieval),
        json::field("enableDevComputations", &S::enable_dev_computations),
        json::field("authenticationRootCertificatePem", &S::authentication_root_certificate_pem),
        json::field("driverEnclaveSpecification", &S::driver_enclave_specification),
        json::field("pythonEnclaveSpecification", &S::python_enclave_specification),
        json::field("matchingIdFormat", &S::matching_id_format),
        json::field("hashMatchingIdWith", &S::hash_matching_id_with));
  }
};

using LookalikeMediaDataRoomV0 = LegacyRoom<"LookalikeMediaDataRoomV0">;
using LookalikeMediaDataRoomV1 = LegacyRoom<"LookalikeMediaDataRoomV1">;
using LookalikeMediaDataRoomV2 = LegacyRoom<"LookalikeMediaDataRoomV2">;

// The v0 table lacks the debug switch and the model evaluation; the members
// stay (false and none) but their keys are neither read nor written.
template <FixedName Name, bool WithModelSettings = true>
struct ComputeRecord {
  std::string id;
  std::string name;
  std::string main_publisher_email;
  std::string main_advertiser_email;
  std::vector<std::string> publisher_emails;
  std::vector<std::string> advertiser_emails;
  std::vector<std::string> observer_emails;
  std::vector<std::string> agency_emails;
  bool enable_debug_mode = false;
  FormatType matching_id_format = FormatType::String;
  std::optional<HashingAlgorithm> hash_matching_id_with;
  std::optional<ModelEvaluationConfig> model_evaluation;
  std::string authentication_root_certificate_pem;
  EnclaveSpecificationV0 driver_enclave_specification;
  EnclaveSpecificationV0 python_enclave_specification;
  std::uint32_t rate_limit_publish_data_window_seconds = media::kDefaultRateLimitWindowSeconds;
  std::uint32_t rate_limit_publish_data_num_per_window = media::kDefaultRateLimitNumPerWindow;

  bool operator==(const ComputeRecord&) const = default;
  static constexpr auto json_schema() {
    using S = ComputeRecord;
    constexpr auto head = [](auto... debug_mode) {
      return std::tuple(json::field("id", &S::id), json::field("name", &S::name),
                        json::field("mainPublisherEmail", &S::main_publisher_email),
                        json::field("mainAdvertiserEmail", &S::main_advertiser_email),
                        json::field("publisherEmails", &S::publisher_emails),
                        json::field("advertiserEmails", &S::advertiser_emails),
                        json::field("observerEmails", &S::observer_emails),
                        json::field("agencyEmails", &S::agency_emails), debug_mode...,
                        json::field("matchingIdFormat", &S::matching_id_format),
                        json::field("hashMatchingIdWith", &S::hash_matching_id_with));
    };
    constexpr auto tail = [](auto... model_evaluation) {
      return std::tuple(
          model_evaluation...,
          json::field("authenticationRootCertificatePem", &S::authentication_root_certificate_pem),
          json::field("driverEnclaveSpecification", &S::driver_enclave_specification),
          json::field("pythonEnclaveSpecification", &S::python_enclave_specification),
          json::defaulted("rateLimitPublishDataWindowSeconds",
                          &S::rate_limit_publish_data_window_seconds,
                          media::DefaultWindowSeconds{}),
          json::defaulted("rateLimitPublishDataNumPerWindow",
                          &S::rate_limit_publish_data_num_per_window,
                          media::DefaultNumPerWindow{}));
    };
    const auto build = [](auto fields) {
      return std::apply([](auto... f) { return json::record(Name.view(), f...); }, fields);
    };
    if constexpr (WithModelSettings) {
      return build(std::tuple_cat(head(json::field("enableDebugMode", &S::enable_debug_mode)),
                                  tail(json::field("modelEvaluation", &S::model_evaluation))));
    } else {
      return build(std::tuple_cat(head(), tail()))
          .skips(&S::enable_debug_mode, &S::model_evaluation);
    }
  }
};

using LookalikeMediaDcrComputeV0 = ComputeRecord<"LookalikeMediaDcrComputeV0", false>;
using LookalikeMediaDcrComputeV1 = ComputeRecord<"LookalikeMediaDcrComputeV1">;
using LookalikeMediaDcrComputeV2 = ComputeRecord<"LookalikeMediaDcrComputeV2">;
using LookalikeMediaDcrComputeV3 = ComputeRecord<"LookalikeMediaDcrComputeV3">;

// The v0 form lacks the debug switch and the model evaluation, like its record.
template <FixedName Name, bool WithModelSettings = true>
struct CreateCompute : media::CreateFormBase {
  bool enable_audit_log_retrieval = false;
  bool enable_dev_computations = false;
  bool enable_debug_mode = false;
  std::optional<ModelEvaluationConfig> model_evaluation;

  static constexpr bool kHasModelSettings = WithModelSettings;

  bool operator==(const CreateCompute&) const = default;
  static constexpr auto json_schema() {
    using S = CreateCompute;
    constexpr auto table = [](auto... model_settings) {
      return media::create_form_record<S>(
          Name.view(), 4,
          std::tuple(json::field("enableAuditLogRetrieval", &S::enable_audit_log_retrieval),
                     json::field("enableDevComputations", &S::enable_dev_computations),
                     model_settings...),
          std::tuple());
    };
    if constexpr (WithModelSettings) {
      // The model evaluation may be left off in the array form too: a short
      // array then fails at the next position.
      return table(json::field("enableDebugMode", &S::enable_debug_mode),
                   media::model_evaluation_field<S>());
    } else {
      return table().skips(&S::enable_debug_mode, &S::model_evaluation);
    }
  }
};

using CreateLookalikeMediaDcrComputeV0 = CreateCompute<"CreateLookalikeMediaDcrComputeV0", false>;
using CreateLookalikeMediaDcrComputeV1 = CreateCompute<"CreateLookalikeMediaDcrComputeV1">;
using CreateLookalikeMediaDcrComputeV2 = CreateCompute<"CreateLookalikeMediaDcrComputeV2">;
using CreateLookalikeMediaDcrComputeV3 = CreateCompute<"CreateLookalikeMediaDcrComputeV3">;

}  // namespace tzr::lookalike_media
