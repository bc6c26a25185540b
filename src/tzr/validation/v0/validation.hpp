#pragma once
// Generation v0 of the dataset validation pipeline: the validator program is
// shipped into the room as WebAssembly and run by the v0 runner with wasmtime;
// the check node passes the dataset and its types on when the report says
// "PASSED". Used by data science rooms and commits v2 and v3 (table leaves).
//
// add_nodes_for_validation appends, in order: "__validation_wasm",
// "__validation_script" and "__validation_check" (each only when no element of
// the list has that id yet), then P + "_validation_config", P + "_validation",
// P + "_validation_report" and P + "_validation_check" (appended on every call,
// even when the same P was validated before). D is mounted as "input_data". The
// caller's configuration is not changed. Throws CompileError only if the
// configuration cannot be written as JSON; shared nodes appended before that
// stay in the list.

#include "tzr/validation/shared/copying_pipeline.hpp"

namespace tzr::validation::v0 {

// Elements, ValidationConfig, VALIDATION_REPORT_FILENAME, get_validation_report_id.
using namespace shared::module_interface;

inline void add_nodes_for_validation(Elements& elements, const ValidationRequest& request) {
  constexpr shared::CopyingPipeline pipeline{
      .runner_asset = "validation/v0/run_validation.py",
      .check_asset = "validation/v0/check_validation.py",
      .validator_asset = "validator/validate.wasm",
      .validator_option = "--wasm",
      .validator_path = "/input/validate_wasm"};
  pipeline(elements, request);
}

}  // namespace tzr::validation::v0
