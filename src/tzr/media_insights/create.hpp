#pragma once
// A new media insights room of any compute version from its creation form
// (create_forms.hpp): its feature list, its consumer requirements and its
// compute record, all fixed here. Versions differ only in which switches
// their form has and which fixed features they mark the room with; the
// features keep one order across versions.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tzr/media/compute_record.hpp"
#include "tzr/media/feature_names.hpp"
#include "tzr/media/versions.hpp"
#include "tzr/media_insights/compatibility.hpp"

namespace tzr::media_insights {

namespace create_detail {

using compatibility::ConsumerRequirements;
using compatibility::RequirementFlag;
using compatibility::RequirementOp;

// The switches that older forms lack are off there.
template <class Form>
bool hides_absolute_values(const Form& form) {
  if constexpr (requires { form.hide_absolute_values_from_insights; }) {
    return form.hide_absolute_values_from_insights;
  }
  return false;
}
template <class Form>
bool enables_data_partner(const Form& form) {
  if constexpr (requires { form.enable_data_partner; }) return form.enable_data_partner;
  return false;
}
template <class Form>
bool enables_exclusion_targeting(const Form& form) {
  if constexpr (requires { form.enable_exclusion_targeting; }) {
    return form.enable_exclusion_targeting;
  }
  return false;
}

template <int Version, class Form>
std::vector<std::string> features_of(const Form& form) {
  bool download = false;
  if constexpr (requires { form.enable_advertiser_audience_download; }) {
    // Audience download is off unless switched on.
    download = form.enable_advertiser_audience_download.value_or(false);
  }
  const std::pair<bool, std::string_view> candidates[] = {
      {form.enable_lookalike, media::kEnableLookalike},
      {form.enable_insights, media::kEnableInsights},
      {form.enable_retargeting, media::kEnableRetargeting},
      {hides_absolute_values(form),
       media::kHideAbsoluteValuesFromInsights},
      // Rate limiting is on unless switched off.
      {form.enable_rate_limiting_on_publish_dataset.value_or(true),
       media::kEnableRateLimitingOnPublishDataset},
      {form.model_evaluation.has_value(), media::kEnableModelPerformanceEvaluation},
      {form.enable_debug_mode, media::kEnableDebugMode},
      {enables_data_partner(form), media::kEnableDataPartner},
      {true, media::kEnableTimerReport},
      {true, media::kNoisyOutputs},
      {Version >= 1, media::kEnableExcludeSeedAudience},
      {Version >= 4, media::kEnableBatchedXgbTraining},
      {Version >= 4, media::kEnableUpdatedInsightsPrivacyPolicy},
      {download, media::kEnableAdvertiserAudienceDownload},
      {enables_exclusion_targeting(form), media::kEnableExclusionTargeting},
      {Version >= 3, media::kEnableExtendedLalQualityStats},
      {Version >= 5, media::kFixedSeedAudienceSizeFilterBug},
  };
  std::vector<std::string> features;
  for (const auto& [on, name] : candidates) {
    if (on) features.emplace_back(name);
  }
  return features;
}

inline RequirementFlag flag(const char* name, feature::RequirementFlagValue details) {
  return RequirementFlag{
      .name = name,
      .details = feature::KnownOrUnknownRequirementFlagValue::known(std::move(details))};
}
inline RequirementFlag dataset(const char* name) {
  return flag(name, feature::RequirementFlagValue::dataset());
}

// The same in every version. Throws the CompileError of a matching-id flag
// that cannot be built.
template <class Form>
ConsumerRequirements consumes_of(const Form& form) {
  std::vector<RequirementFlag> optional{
      dataset("DEMOGRAPHICS_DATA"), dataset("EMBEDDINGS_DATA"), dataset("SEGMENTS_DATA"),
      flag("MULTIPLE_MATCHING_ID", feature::RequirementFlagValue::supported())};

  std::vector<RequirementOp> required;
  required.push_back(RequirementOp::has(dataset("MATCHING_DATA")));
  if (form.enable_insights) required.push_back(RequirementOp::has(dataset("SEGMENTS_DATA")));
  if (form.enable_lookalike) {
    std::vector<RequirementOp> either;
    either.push_back(RequirementOp::has(dataset("SEGMENTS_DATA")));
    either.push_back(RequirementOp::has(dataset("EMBEDDINGS_DATA")));
    required.push_back(RequirementOp::any_of(std::move(either)));
  }
  required.push_back(
      RequirementOp::has(RequirementFlag::from_matching_id_format(form.matching_id_format)));
  required.push_back(RequirementOp::has(
      RequirementFlag::from_matching_id_hashing_algorithm(form.hash_matching_id_with)));

  return ConsumerRequirements{.optional = std::move(optional),
                              .required = RequirementOp::all_of(std::move(required))};
}

}  // namespace create_detail

// The room of compute version `Version` created from `form`, with `Record`
// as its compute record. Throws the CompileError of a matching-id flag that
// cannot be built.
template <int Version, class Record, class Form>
media::CreatedRoom<Record> create_room(Form form) {
  auto features = create_detail::features_of<Version>(form);
  auto consumes = create_detail::consumes_of(form);
  return {std::move(features), std::move(consumes),
          media::compute_record_of<Record>(std::move(form))};
}

}  // namespace tzr::media_insights
