#pragma once
// The names of the features that media rooms (media insights, audience
// builder, lookalike) and data labs store in their feature lists, once. A
// stored list is matched byte for byte against these (media/features.hpp);
// code names a feature only through this table.

#include <string_view>

namespace tzr::media {

// The switches a room's creation sets from its form, and what the compilers test.
inline constexpr std::string_view kEnableInsights = "ENABLE_INSIGHTS";
inline constexpr std::string_view kEnableLookalike = "ENABLE_LOOKALIKE";
inline constexpr std::string_view kEnableLookalikeAudiences = "ENABLE_LOOKALIKE_AUDIENCES";
inline constexpr std::string_view kEnableRetargeting = "ENABLE_RETARGETING";
inline constexpr std::string_view kEnableRemarketing = "ENABLE_REMARKETING";
inline constexpr std::string_view kEnableExclusionTargeting = "ENABLE_EXCLUSION_TARGETING";
inline constexpr std::string_view kEnableRuleBasedAudiences = "ENABLE_RULE_BASED_AUDIENCES";
inline constexpr std::string_view kEnableDataPartner = "ENABLE_DATA_PARTNER";
inline constexpr std::string_view kEnableAdvertiserAudienceDownload =
    "ENABLE_ADVERTISER_AUDIENCE_DOWNLOAD";
inline constexpr std::string_view kEnableRateLimitingOnPublishDataset =
    "ENABLE_RATE_LIMITING_ON_PUBLISH_DATASET";
inline constexpr std::string_view kEnableModelPerformanceEvaluation =
    "ENABLE_MODEL_PERFORMANCE_EVALUATION";
inline constexpr std::string_view kEnableDebugMode = "ENABLE_DEBUG_MODE";
inline constexpr std::string_view kEnableHideAbsoluteAudienceSizes =
    "ENABLE_HIDE_ABSOLUTE_AUDIENCE_SIZES";
inline constexpr std::string_view kHideAbsoluteValuesFromInsights =
    "HIDE_ABSOLUTE_VALUES_FROM_INSIGHTS";
inline constexpr std::string_view kEnableDropInvalidRows = "ENABLE_DROP_INVALID_ROWS";
inline constexpr std::string_view kEnableAuditLogRetrieval = "ENABLE_AUDIT_LOG_RETRIEVAL";
inline constexpr std::string_view kEnableDevComputations = "ENABLE_DEV_COMPUTATIONS";

// Fixed by a version: what its rooms' scripts do, set on every room it creates.
inline constexpr std::string_view kEnableTimerReport = "ENABLE_TIMER_REPORT";
inline constexpr std::string_view kNoisyOutputs = "NOISY_OUTPUTS";
inline constexpr std::string_view kGenerateInsightsComputation = "GENERATE_INSIGHTS_COMPUTATION";
inline constexpr std::string_view kEnableExcludeSeedAudience = "ENABLE_EXCLUDE_SEED_AUDIENCE";
inline constexpr std::string_view kEnableBatchedXgbTraining = "ENABLE_BATCHED_XGB_TRAINING";
inline constexpr std::string_view kEnableUpdatedInsightsPrivacyPolicy =
    "ENABLE_UPDATED_INSIGHTS_PRIVACY_POLICY";
inline constexpr std::string_view kEnableExtendedLalQualityStats =
    "ENABLE_EXTENDED_LAL_QUALITY_STATS";
inline constexpr std::string_view kEnablePublisherDatasetValidation =
    "ENABLE_PUBLISHER_DATASET_VALIDATION";
inline constexpr std::string_view kFixedSeedAudienceSizeFilterBug =
    "FIXED_SEED_AUDIENCE_SIZE_FILTER_BUG";
inline constexpr std::string_view kFixedValidationDropDuplicatesBug =
    "FIXED_VALIDATION_DROP_DUPLICATES_BUG";
inline constexpr std::string_view kFixedValidationDropDuplicatesBugPandas =
    "FIXED_VALIDATION_DROP_DUPLICATES_BUG_PANDAS";

// Data labs: what a lab validates and computes, by version and form.
inline constexpr std::string_view kComputeStatistics = "COMPUTE_STATISTICS";
inline constexpr std::string_view kValidateMatching = "VALIDATE_MATCHING";
inline constexpr std::string_view kValidateSegments = "VALIDATE_SEGMENTS";
inline constexpr std::string_view kValidateDemographics = "VALIDATE_DEMOGRAPHICS";
inline constexpr std::string_view kValidateEmbeddings = "VALIDATE_EMBEDDINGS";
inline constexpr std::string_view kOptionalSegmentsDataset = "OPTIONAL_SEGMENTS_DATASET";
inline constexpr std::string_view kFixedDemographicsNaBug = "FIXED_DEMOGRAPHICS_NA_BUG";
inline constexpr std::string_view kFixedSegmentsDistDedupeBug = "FIXED_SEGMENTS_DIST_DEDUPE_BUG";
inline constexpr std::string_view kMdcrDataNodeNames = "MDCR_DATA_NODE_NAMES";
inline constexpr std::string_view kForceSparkValidation = "FORCE_SPARK_VALIDATION";
inline constexpr std::string_view kDropInvalidRows = "DROP_INVALID_ROWS";

}  // namespace tzr::media
