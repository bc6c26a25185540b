#pragma once
// The creation parameters of a media insights v5 room. Its switches only
// decide the room's feature list; the data keys become the room's compute
// record (MediaInsightsComputeV5, shared with the other media versions).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tzr/elements/enclave_specification.hpp"
#include "tzr/format_types/v0.hpp"
#include "tzr/json/codec.hpp"
#include "tzr/media_insights/compute.hpp"

namespace tzr::media_insights::v5 {

using format_types::v0::FormatType;
using format_types::v0::HashingAlgorithm;
using media::ModelEvaluationConfig;

struct CreateMediaInsightsV5 {
  std::string id;
  std::string name;
  std::string main_publisher_email;
  std::string main_advertiser_email;
  std::vector<std::string> publisher_emails;
  std::vector<std::string> advertiser_emails;
  std::vector<std::string> observer_emails;
  std::vector<std::string> agency_emails;
  std::optional<std::vector<std::string>> data_partner_emails;
  bool enable_debug_mode = false;
  bool enable_insights = false;
  bool enable_lookalike = false;
  bool enable_retargeting = false;
  bool enable_data_partner = false;
  bool hide_absolute_values_from_insights = false;
  bool enable_exclusion_targeting = false;
  std::optional<ModelEvaluationConfig> model_evaluation;
  std::optional<bool> enable_rate_limiting_on_publish_dataset;
  std::optional<std::uint32_t> rate_limit_publish_data_window_seconds;
  std::optional<std::uint32_t> rate_limit_publish_data_num_per_window;
  std::optional<bool> enable_advertiser_audience_download;
  std::string authentication_root_certificate_pem;
  EnclaveSpecificationV0 driver_enclave_specification;
  EnclaveSpecificationV0 python_enclave_specification;
  FormatType matching_id_format = FormatType::String;
  std::optional<HashingAlgorithm> hash_matching_id_with;

  bool operator==(const CreateMediaInsightsV5&) const = default;
  static constexpr auto json_schema() {
    using S = CreateMediaInsightsV5;
    return json::record(
        "CreateMediaInsightsV5",  //
        json::field("id", &S::id), json::field("name", &S::name),
        json::field("mainPublisherEmail", &S::main_publisher_email),
        json::field("mainAdvertiserEmail", &S::main_advertiser_email),
        json::field("publisherEmails", &S::publisher_emails),
        json::field("advertiserEmails", &S::advertiser_emails),
        json::field("observerEmails", &S::observer_emails),
        json::field("agencyEmails", &S::agency_emails),
        json::field("dataPartnerEmails", &S::data_partner_emails),
        json::field("enableDebugMode", &S::enable_debug_mode),
        json::field("enableInsights", &S::enable_insights),
        json::field("enableLookalike", &S::enable_lookalike),
        json::field("enableRetargeting", &S::enable_retargeting),
        json::field("enableDataPartner", &S::enable_data_partner),
        json::field("hideAbsoluteValuesFromInsights", &S::hide_absolute_values_from_insights),
        json::field("enableExclusionTargeting", &S::enable_exclusion_targeting),
        json::field("modelEvaluation", &S::model_evaluation),
        json::field("enableRateLimitingOnPublishDataset",
                    &S::enable_rate_limiting_on_publish_dataset),
        json::field("rateLimitPublishDataWindowSeconds",
                    &S::rate_limit_publish_data_window_seconds),
        json::field("rateLimitPublishDataNumPerWindow", &S::rate_limit_publish_data_num_per_window),
        json::field("enableAdvertiserAudienceDownload", &S::enable_advertiser_audience_download),
        json::field("authenticationRootCertificatePem", &S::authentication_root_certificate_pem),
        json::field("driverEnclaveSpecification", &S::driver_enclave_specification),
        json::field("pythonEnclaveSpecification", &S::python_enclave_specification),
        json::field("matchingIdFormat", &S::matching_id_format),
        json::field("hashMatchingIdWith", &S::hash_matching_id_with));
  }
};

}  // namespace tzr::media_insights::v5
