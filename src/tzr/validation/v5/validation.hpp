#pragma once
// Generation v5 of the dataset validation pipeline: the nodes of v4 with the v5
// runner, which chooses Spark or pandas by input size, and the flag
// force_spark, which adds "--force-spark" to the runner's command. Used by data
// labs v4.
//
// add_nodes_for_validation appends, in order:
// "__validation_script" and "__validation_check" (each only when absent), then
// P + "_validation_config", P + "_validation", P + "_validation_log",
// P + "_validation_report" and P + "_validation_check". The validated dataset
// is written to "/output/dataset.parquet" when should_write_parquet, else
// "/output/dataset.csv". D is mounted as "input_data"; the caller's
// configuration is not changed. Throws CompileError only if the configuration
// cannot be written as JSON; shared nodes appended before that stay.

#include "tzr/validation/shared/writing_pipeline.hpp"

namespace tzr::validation::v5 {

// Elements, ValidationConfig, VALIDATION_REPORT_FILENAME, get_validation_report_id.
using namespace shared::module_interface;

inline void add_nodes_for_validation(Elements& elements, const ValidationRequest& request) {
  constexpr shared::WritingPipeline pipeline{
      .runner_asset = "validation/v5/run_validation.py"};
  pipeline(elements, request);
}

}  // namespace tzr::validation::v5
