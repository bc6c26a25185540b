#pragma once
// Generation v2 of the dataset validation pipeline: as v1, with the container
// image's native validator "/bin/validate" ("--bin"). Used by data labs v0 to
// v2, lookalike media rooms v1 and v2, lookalike media computations v0 to v3
// and media insights computations v0 to v3.
//
// add_nodes_for_validation appends, in order:
// "__validation_script" and "__validation_check" (each only when absent), then
// P + "_validation_config", P + "_validation", P + "_validation_report" and
// P + "_validation_check". Arguments and failure as in v0.

#include "tzr/validation/shared/copying_pipeline.hpp"

namespace tzr::validation::v2 {

// Elements, ValidationConfig, VALIDATION_REPORT_FILENAME, get_validation_report_id.
using namespace shared::module_interface;

inline void add_nodes_for_validation(Elements& elements, const ValidationRequest& request) {
  constexpr shared::CopyingPipeline pipeline{
      .runner_asset = "validation/v2/run_validation.py",
      .check_asset = shared::CHECK_SCRIPT_ASSET,
      .validator_asset = std::nullopt,
      .validator_option = "--bin",
      .validator_path = "/bin/validate"};
  pipeline(elements, request);
}

}  // namespace tzr::validation::v2
