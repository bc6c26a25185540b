#pragma once
// Feature switches: whether a room's stored feature list holds a feature.
// An item matches only when it equals the feature's name byte for byte (no
// case folding, trimming or prefix match); order and repetitions do not
// matter. Media insights, audience builder, lookalike rooms and data labs ask
// the same switches.

#include <algorithm>
#include <span>
#include <string>
#include <string_view>

#include "tzr/media/feature_names.hpp"

namespace tzr::media {

using Features = std::span<const std::string>;

inline bool has_feature(Features features, std::string_view name) {
  return std::ranges::any_of(features, [&](const std::string& f) { return f == name; });
}

inline bool enable_insights(Features f) { return has_feature(f, kEnableInsights); }
inline bool enable_data_partner(Features f) { return has_feature(f, kEnableDataPartner); }
inline bool enable_advertiser_audience_download(Features f) {
  return has_feature(f, kEnableAdvertiserAudienceDownload);
}
inline bool enable_rate_limiting_on_publish_dataset(Features f) {
  return has_feature(f, kEnableRateLimitingOnPublishDataset);
}
inline bool enable_remarketing(Features f) { return has_feature(f, kEnableRemarketing); }
inline bool enable_lookalike_audiences(Features f) {
  return has_feature(f, kEnableLookalikeAudiences);
}
inline bool enable_ruled_based_audiences(Features f) {
  return has_feature(f, kEnableRuleBasedAudiences);
}
inline bool enable_debug_mode(Features f) { return has_feature(f, kEnableDebugMode); }
// Model evaluation of audience builder rooms needs lookalike audiences too.
inline bool enable_model_performance_evaluation(Features f) {
  return has_feature(f, kEnableModelPerformanceEvaluation) &&
         has_feature(f, kEnableLookalikeAudiences);
}

}  // namespace tzr::media
