#pragma once
// "config.json", the file every audience builder run script configures
// itself from: the stored model evaluation and six switches of the room's
// feature list, written as compact JSON into a static node.

#include <optional>
#include <string>

#include "tzr/core/error.hpp"
#include "tzr/json/codec.hpp"
#include "tzr/media/compiler_state.hpp"
#include "tzr/media/model_evaluation.hpp"
#include "tzr/media/nodes.hpp"
#include "tzr/media/script_configs.hpp"

namespace tzr::audience_builder {

// Throws CompileError if the configuration cannot be written.
inline void add_script_configuration(
    media::CompilerState& state, const std::optional<media::ModelEvaluationConfig>& model_evaluation) {
  const auto configuration =
      media::AbMediaConfigV0::from_features(model_evaluation, state.feature_list());
  std::string content;
  try {
    content = media::script_config_json(configuration);
  } catch (const json::Error& e) {
    throw CompileError(e.display());
  }
  media::add_static_text_node(state, "config.json", content);
}

}  // namespace tzr::audience_builder
