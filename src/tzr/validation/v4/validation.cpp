/*
 * Applies the shared writing pipeline with the v4 runner script; the pipeline is a compile-time
 * constant, and the request supplies whatever varies per dataset.
 */
#include "tzr/validation/v4/validation.hpp"

#include "tzr/validation/shared/writing_pipeline.hpp"

namespace tzr::validation::v4 {

void add_nodes_for_validation(Elements& elements, const ValidationRequest& request) {
  // The v4 runner knows no "--force-spark".
  constexpr shared::WritingPipeline pipeline{.runner_asset = "validation/v4/run_validation.py",
                                             .reads_force_spark = false};
  pipeline(elements, request);
}

}  // namespace tzr::validation::v4
