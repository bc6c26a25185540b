#pragma once
// The JSON files that media compilers ship into rooms for their scripts to
// read under /input: "config.json" of audience builder rooms,
// "lm_dcr_config.json" of lookalike compute rooms and "datalab_config.json"
// of data labs. They are only written (compact, keys in record order), and
// their bytes become the content of a static node.

#include <optional>
#include <string>

#include "tzr/json/codec.hpp"
#include "tzr/media/feature_names.hpp"
#include "tzr/media/features.hpp"
#include "tzr/media/model_evaluation.hpp"

namespace tzr::media {

// "config.json": the model evaluation setting and six feature switches.
struct AbMediaConfigV0 {
  std::optional<ModelEvaluationConfig> model_evaluation;
  bool enable_debug_mode = false;
  bool enable_remarketing = false;
  bool enable_insights = false;
  bool enable_lookalike_audiences = false;
  bool enable_hide_absolute_audience_sizes = false;
  bool enable_rule_based_audiences = false;

  // The switches as the room's feature list sets them.
  static AbMediaConfigV0 from_features(std::optional<ModelEvaluationConfig> model_evaluation,
                                       Features features);

  static constexpr auto json_schema() {
    using S = AbMediaConfigV0;
    return json::record(
        "AbMediaConfigV0", json::field("modelEvaluation", &S::model_evaluation),
        json::field("enableDebugMode", &S::enable_debug_mode),
        json::field("enableRemarketing", &S::enable_remarketing),
        json::field("enableInsights", &S::enable_insights),
        json::field("enableLookalikeAudiences", &S::enable_lookalike_audiences),
        json::field("enableHideAbsoluteAudienceSizes", &S::enable_hide_absolute_audience_sizes),
        json::field("enableRuleBasedAudiences", &S::enable_rule_based_audiences));
  }
};

// "lm_dcr_config.json" of lookalike compute rooms.
struct LookalikeMediaDataRoomConfigV1 {
  std::optional<ModelEvaluationConfig> model_evaluation;
  bool enable_debug_mode = false;

  static constexpr auto json_schema() {
    using S = LookalikeMediaDataRoomConfigV1;
    return json::record("LookalikeMediaDataRoomConfigV1",
                        json::field("modelEvaluation", &S::model_evaluation),
                        json::field("enableDebugMode", &S::enable_debug_mode));
  }
};

// Where the statistics container finds one dataset of a data lab.
struct DataLabDatasetConfigV0 {
  std::string path;

  static constexpr auto json_schema() {
    return json::record("DataLabDatasetConfigV0",
                        json::field("path", &DataLabDatasetConfigV0::path));
  }
};

// "datalab_config.json" of data labs v0 and v1: demographics and embeddings
// are left out when the lab has none.
struct DataLabConfigV0 {
  DataLabDatasetConfigV0 dataset_users;
  DataLabDatasetConfigV0 dataset_segments;
  std::optional<DataLabDatasetConfigV0> dataset_demographics{};
  std::optional<DataLabDatasetConfigV0> dataset_embeddings{};

  static constexpr auto json_schema() {
    using S = DataLabConfigV0;
    return json::record(
        "DataLabConfigV0", json::field("dataset_users", &S::dataset_users),
        json::field("dataset_segments", &S::dataset_segments),
        json::field("dataset_demographics", &S::dataset_demographics).skip_if_none(),
        json::field("dataset_embeddings", &S::dataset_embeddings).skip_if_none());
  }
};

// "datalab_config.json" of data labs v2 on: every key written, null when the
// lab lacks the dataset.
struct DataLabConfigV1 {
  DataLabDatasetConfigV0 dataset_users;
  std::optional<DataLabDatasetConfigV0> dataset_segments{};
  std::optional<DataLabDatasetConfigV0> dataset_demographics{};
  std::optional<DataLabDatasetConfigV0> dataset_embeddings{};

  static constexpr auto json_schema() {
    using S = DataLabConfigV1;
    return json::record("DataLabConfigV1", json::field("dataset_users", &S::dataset_users),
                        json::field("dataset_segments", &S::dataset_segments),
                        json::field("dataset_demographics", &S::dataset_demographics),
                        json::field("dataset_embeddings", &S::dataset_embeddings));
  }
};

// The bytes of a configuration file.
template <class Config>
std::string script_config_json(const Config& config) {
  return json::to_string(config);
}

inline AbMediaConfigV0 AbMediaConfigV0::from_features(
    std::optional<ModelEvaluationConfig> model_evaluation, Features features) {
  return AbMediaConfigV0{
      .model_evaluation = std::move(model_evaluation),
      .enable_debug_mode = has_feature(features, kEnableDebugMode),
      .enable_remarketing = has_feature(features, kEnableRemarketing),
      .enable_insights = has_feature(features, kEnableInsights),
      .enable_lookalike_audiences = has_feature(features, kEnableLookalikeAudiences),
      .enable_hide_absolute_audience_sizes =
          has_feature(features, kEnableHideAbsoluteAudienceSizes),
      .enable_rule_based_audiences = has_feature(features, kEnableRuleBasedAudiences)};
}

}  // namespace tzr::media
