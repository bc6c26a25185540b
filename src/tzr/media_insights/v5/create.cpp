/*
 * Turns the creation parameters of a v5 room into three things: its feature list, the requirements
 * it places on the data it consumes, and its compute record. The on/off choices end up as feature
 * names and do not appear in the record, which holds the members, matching id settings, enclaves,
 * certificate, model evaluation and rate limit figures. create_wrapper derives the two lists
 * first, by const reference, and then gives the parameters away to fill the record. Defaults for
 * unset options are settled here, so the compiler later reads plain values.
 */
#include "tzr/media_insights/v5/create.hpp"
#include "tzr/media/feature_names.hpp"

#include <string>
#include <utility>
#include <vector>

namespace tzr::media_insights::v5 {

namespace {

using compatibility::ConsumerRequirements;
using compatibility::RequirementOp;
using feature::RequirementFlag;

// Pairs each feature name with its condition and keeps the names whose condition holds, in table
// order. With insights on and the other options unset or false, the result has nine names:
// insights, rate limiting and the seven entries that are simply true.
std::vector<std::string> features_of(const CreateMediaInsightsV5& create) {
  const std::pair<bool, std::string_view> candidates[] = {
      {create.enable_lookalike, media::kEnableLookalike},
      {create.enable_insights, media::kEnableInsights},
      {create.enable_retargeting, media::kEnableRetargeting},
      {create.hide_absolute_values_from_insights, media::kHideAbsoluteValuesFromInsights},
      // Rate limiting is on unless switched off.
      {create.enable_rate_limiting_on_publish_dataset.value_or(true),
       media::kEnableRateLimitingOnPublishDataset},
      {create.model_evaluation.has_value(), media::kEnableModelPerformanceEvaluation},
      {create.enable_debug_mode, media::kEnableDebugMode},
      {create.enable_data_partner, media::kEnableDataPartner},
      {true, media::kEnableTimerReport},
      {true, media::kNoisyOutputs},
      {true, media::kEnableExcludeSeedAudience},
      {true, media::kEnableBatchedXgbTraining},
      {true, media::kEnableUpdatedInsightsPrivacyPolicy},
      // Audience download is off unless switched on.
      {create.enable_advertiser_audience_download.value_or(false),
       media::kEnableAdvertiserAudienceDownload},
      {create.enable_exclusion_targeting, media::kEnableExclusionTargeting},
      {true, media::kEnableExtendedLalQualityStats},
      {true, media::kFixedSeedAudienceSizeFilterBug},
  };
  std::vector<std::string> features;
  // The table holds views of the names; emplace_back makes owned strings, so the returned list
  // does not depend on the table.
  for (const auto& [on, name] : candidates) {
    if (on) features.emplace_back(name);
  }
  return features;
}

// Wraps the details as a known value, the other case of that type being a value that is not
// recognised.
RequirementFlag flag(const char* name, feature::RequirementFlagValue details) {
  return RequirementFlag{
      .name = name,
      .details = feature::KnownOrUnknownRequirementFlagValue::known(std::move(details))};
}
RequirementFlag dataset(const char* name) {
  return flag(name, feature::RequirementFlagValue::dataset());
}

// States what a data source may offer (optional) and what it must offer (required, where all terms
// have to hold). The optional flags are the same for each room. With insights and lookalike both
// on there are five required terms; with neither, three: the matching data, the id format and the
// hashing.
ConsumerRequirements consumes_of(const CreateMediaInsightsV5& create) {
  std::vector<RequirementFlag> optional{
      dataset("DEMOGRAPHICS_DATA"), dataset("EMBEDDINGS_DATA"), dataset("SEGMENTS_DATA"),
      flag("MULTIPLE_MATCHING_ID", feature::RequirementFlagValue::supported())};

  std::vector<RequirementOp> required;
  required.push_back(RequirementOp::has(dataset("MATCHING_DATA")));
  // Insights need the segments themselves, so this is a term of its own and embeddings cannot
  // stand in for it.
  if (create.enable_insights) required.push_back(RequirementOp::has(dataset("SEGMENTS_DATA")));
  // Lookalike is content with segments or embeddings. When insights are on too, the segments term
  // above already satisfies this one.
  if (create.enable_lookalike) {
    std::vector<RequirementOp> either;
    either.push_back(RequirementOp::has(dataset("SEGMENTS_DATA")));
    either.push_back(RequirementOp::has(dataset("EMBEDDINGS_DATA")));
    required.push_back(RequirementOp::any_of(std::move(either)));
  }
  required.push_back(
      RequirementOp::has(RequirementFlag::from_matching_id_format(create.matching_id_format)));
  // Added whether or not a hashing algorithm is chosen; the choice is passed on as it is, empty
  // included.
  required.push_back(RequirementOp::has(
      RequirementFlag::from_matching_id_hashing_algorithm(create.hash_matching_id_with)));

  return ConsumerRequirements{.optional = std::move(optional),
                              .required = RequirementOp::all_of(std::move(required))};
}

// Takes the parameters by rvalue reference and empties their strings and lists into the record, so
// the caller must not read them afterwards. The two rate limit figures are filled in even when
// rate limiting is switched off, since that switch lives in the feature list.
MediaInsightsComputeV5 compute_of(CreateMediaInsightsV5&& create) {
  return MediaInsightsComputeV5{
      .id = std::move(create.id),
      .name = std::move(create.name),
      .main_publisher_email = std::move(create.main_publisher_email),
      .main_advertiser_email = std::move(create.main_advertiser_email),
      .publisher_emails = std::move(create.publisher_emails),
      .advertiser_emails = std::move(create.advertiser_emails),
      .observer_emails = std::move(create.observer_emails),
      .agency_emails = std::move(create.agency_emails),
      .data_partner_emails = std::move(create.data_partner_emails),
      .matching_id_format = create.matching_id_format,
      .hash_matching_id_with = create.hash_matching_id_with,
      .model_evaluation = std::move(create.model_evaluation),
      .authentication_root_certificate_pem = std::move(create.authentication_root_certificate_pem),
      .driver_enclave_specification = std::move(create.driver_enclave_specification),
      .python_enclave_specification = std::move(create.python_enclave_specification),
      .rate_limit_publish_data_window_seconds =
          create.rate_limit_publish_data_window_seconds.value_or(
              media::kDefaultRateLimitWindowSeconds),
      .rate_limit_publish_data_num_per_window =
          create.rate_limit_publish_data_num_per_window.value_or(
              media::kDefaultRateLimitNumPerWindow)};
}

}  // namespace

media::CreatedRoom<MediaInsightsComputeV5> create_wrapper(CreateMediaInsightsV5 create) {
  // Both lists have to be taken before compute_of moves the parameters away, so keep this order.
  auto features = features_of(create);
  auto consumes = consumes_of(create);
  return {std::move(features), std::move(consumes), compute_of(std::move(create))};
}

}  // namespace tzr::media_insights::v5
