#pragma once
// Model-evaluation settings of media rooms: which evaluations of the lookalike
// model the script package runs before and after the scope merge. Nothing in
// the compilers looks inside the lists; they are read, copied into the
// scripts' configuration files and written back as they are (order and
// repetitions kept).
//
// JSON: {"preScopeMerge":[type,...],"postScopeMerge":[type,...]} (or the
// two-element array form); a type is "ROC_CURVE", "DISTANCE_TO_EMBEDDING" or
// "JACCARD", read from the name or from {"NAME": null}. Media insights,
// audience builder and lookalike rooms share this one definition; each room
// module aliases it.

#include <vector>

#include "tzr/json/codec.hpp"

namespace tzr::media {

enum class ModelEvaluationType { RocCurve, DistanceToEmbedding, Jaccard };

constexpr auto json_schema(json::Tag<ModelEvaluationType>) {
  return json::names<ModelEvaluationType>("ModelEvaluationType", "ROC_CURVE",
                                          "DISTANCE_TO_EMBEDDING", "JACCARD");
}

struct ModelEvaluationConfig {
  std::vector<ModelEvaluationType> pre_scope_merge;
  std::vector<ModelEvaluationType> post_scope_merge;

  bool operator==(const ModelEvaluationConfig&) const = default;
  static constexpr auto json_schema() {
    using S = ModelEvaluationConfig;
    return json::record("ModelEvaluationConfig", json::field("preScopeMerge", &S::pre_scope_merge),
                        json::field("postScopeMerge", &S::post_scope_merge));
  }
};

}  // namespace tzr::media
