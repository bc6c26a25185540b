/*
 * Works out what a new room announces from the switches of its create form: a list of feature
 * names and a set of consumer requirements. create_room in the header copies the switches out of
 * the form, calls features_of and consumes_of on that copy, and only then moves the form into the
 * compute record. The two functions share no state beyond the switches, so neither depends on the
 * other having run. The insights switch, the lookalike switch and the generation act on both
 * results and must be kept in step there.
 */
#include "tzr/audience_builder/v6/create.hpp"
#include "tzr/media/feature_names.hpp"

namespace tzr::audience_builder::v6 {

namespace {

using feature::RequirementFlagValue;
using media::RequirementFlag;
using media::RequirementOp;

RequirementFlag flag(const char* name, RequirementFlagValue details) {
  return RequirementFlag{
      .name = name,
      .details = feature::KnownOrUnknownRequirementFlagValue::known(std::move(details))};
}
RequirementFlag dataset(const char* name) { return flag(name, RequirementFlagValue::dataset()); }
RequirementFlag supported(const char* name) {
  return flag(name, RequirementFlagValue::supported());
}

}  // namespace

std::vector<std::string> features_of(const CreationSwitches& s) {
  // Compares by declaration order in CreatedAs: V3 passes from(V2) but fails from(V5). A
  // generation declared out of order would gain or lose features.
  const auto from = [&](CreatedAs generation) { return s.generation >= generation; };
  // Row order is the order of the returned list. With all switches at their defaults, V1 yields
  // three names (rate limiting, timer report, seed exclusion) and V5 yields seven. The
  // drop-invalid-rows row needs its generation test because the v1 form leaves that member true.
  const std::pair<bool, std::string_view> candidates[] = {
      {s.enable_lookalike_audiences, media::kEnableLookalikeAudiences},
      {s.enable_insights, media::kEnableInsights},
      {s.enable_remarketing, media::kEnableRemarketing},
      // Rate limiting is on unless switched off.
      {s.enable_rate_limiting_on_publish_dataset.value_or(true),
       media::kEnableRateLimitingOnPublishDataset},
      {s.enable_hide_absolute_values_from_insights, media::kEnableHideAbsoluteAudienceSizes},
      {s.has_model_evaluation, media::kEnableModelPerformanceEvaluation},
      {s.enable_debug_mode, media::kEnableDebugMode},
      {s.enable_data_partner, media::kEnableDataPartner},
      {true, media::kEnableTimerReport},
      {true, media::kEnableExcludeSeedAudience},
      // Audience download is off unless switched on.
      {s.enable_advertiser_audience_download.value_or(false),
       media::kEnableAdvertiserAudienceDownload},
      {s.enable_rule_based_audiences, media::kEnableRuleBasedAudiences},
      {from(CreatedAs::V2) && s.enable_drop_invalid_rows, media::kEnableDropInvalidRows},
      {from(CreatedAs::V2), media::kEnablePublisherDatasetValidation},
      {from(CreatedAs::V3), media::kFixedValidationDropDuplicatesBug},
      {from(CreatedAs::V5), media::kFixedValidationDropDuplicatesBugPandas},
  };
  std::vector<std::string> features;
  for (const auto& [on, name] : candidates) {
    if (on) features.emplace_back(name);
  }
  return features;
}

media::ConsumerRequirements consumes_of(const CreationSwitches& s) {
  std::vector<RequirementFlag> optional;
  // Looks at the generation alone: a V2 room with enable_drop_invalid_rows off still lists this as
  // optional, although features_of leaves the feature out.
  if (s.generation >= CreatedAs::V2) optional.push_back(supported("DROP_INVALID_ROWS"));
  for (auto flag : {dataset("DEMOGRAPHICS_DATA"), dataset("EMBEDDINGS_DATA"),
                    dataset("SEGMENTS_DATA"), supported("MULTIPLE_MATCHING_ID")}) {
    optional.push_back(std::move(flag));
  }

  std::vector<RequirementOp> required;
  required.push_back(RequirementOp::has(dataset("MATCHING_DATA")));
  if (s.enable_insights) required.push_back(RequirementOp::has(dataset("SEGMENTS_DATA")));
  // Either dataset will do for lookalikes. With insights also on, SEGMENTS_DATA is already
  // required above, so this alternative is then met by it.
  if (s.enable_lookalike_audiences) {
    std::vector<RequirementOp> either;
    either.push_back(RequirementOp::has(dataset("SEGMENTS_DATA")));
    either.push_back(RequirementOp::has(dataset("EMBEDDINGS_DATA")));
    required.push_back(RequirementOp::any_of(std::move(either)));
  }
  required.push_back(
      RequirementOp::has(RequirementFlag::from_matching_id_format(s.matching_id_format)));
  required.push_back(RequirementOp::has(
      RequirementFlag::from_matching_id_hashing_algorithm(s.hash_matching_id_with)));

  return media::ConsumerRequirements{.optional = std::move(optional),
                                     .required = RequirementOp::all_of(std::move(required))};
}

// Passes no generation, so the default V5 applies and a v6 room gets every generation-bound
// feature, with drop-invalid-rows still subject to its own switch.
CreatedAbMediaRoom<AbMediaComputeV6> create_wrapper(CreateAbMediaV6 form) {
  return create_room<AbMediaComputeV6>(std::move(form));
}

}  // namespace tzr::audience_builder::v6
