#pragma once
// The pipeline shape of generations v0 to v3: a runner script validates the
// dataset, completes the report with its uniqueness check and copies the
// dataset to its output whatever the outcome; a report node and a check node
// follow. Nodes, in order: the shared validator (v0 only), runner script and
// check script (each only when absent), then P + "_validation_config",
// P + "_validation", P + "_validation_report" and P + "_validation_check".

#include <string_view>

#include "tzr/assets/assets.hpp"
#include "tzr/validation/shared/nodes.hpp"

namespace tzr::validation::shared {

// One generation of this shape; the request's run flags are not read. Throws
// CompileError only if the
// configuration cannot be written as JSON; shared nodes appended before that
// stay in the list.
struct CopyingPipeline {
  assets::AssetKey runner_asset;  // the generation's run_validation.py
  assets::AssetKey check_asset;   // its check_validation.py
  // The validator shipped into the room as "__validation_wasm" and mounted as
  // "validate_wasm"; none when the container image brings its own.
  assets::OptionalAssetKey validator_asset;
  // How the runner is told where the validator is, e.g. "--bin", "/bin/validate".
  std::string_view validator_option;
  std::string_view validator_path;

  void operator()(Elements& elements, const ValidationRequest& request) const;
};

}  // namespace tzr::validation::shared
