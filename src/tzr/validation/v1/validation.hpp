#pragma once
// Generation v1 of the dataset validation pipeline: as v0 without the shipped
// validator; the runner drives the container image's "/bin/validate.wasm" under
// wasmtime (in chunks from 64 MiB of input on), and the check node only
// succeeds or fails. Used by data science rooms and commits v4 and lookalike
// media rooms v0.
//
// add_nodes_for_validation appends, in order:
// "__validation_script" and "__validation_check" (each only when absent), then
// P + "_validation_config", P + "_validation", P + "_validation_report" and
// P + "_validation_check". Arguments and failure as in v0.

#include "tzr/validation/shared/copying_pipeline.hpp"

namespace tzr::validation::v1 {

// Elements, ValidationConfig, VALIDATION_REPORT_FILENAME, get_validation_report_id.
using namespace shared::module_interface;

inline void add_nodes_for_validation(Elements& elements, const ValidationRequest& request) {
  constexpr shared::CopyingPipeline pipeline{
      .runner_asset = "validation/v1/run_validation.py",
      .check_asset = shared::CHECK_SCRIPT_ASSET,
      .validator_asset = std::nullopt,
      .validator_option = "--wasm",
      .validator_path = "/bin/validate.wasm"};
  pipeline(elements, request);
}

}  // namespace tzr::validation::v1
