/*
 * Runs the shared package pipeline with an environment for each dataset, named by the dataset's
 * own validation node id.
 */
#include "tzr/validation/v8/validation.hpp"

#include "tzr/validation/env/python_env.hpp"
#include "tzr/validation/shared/package_pipeline.hpp"

namespace tzr::validation::v8 {

// Builds the environment id the same way as add_nodes_for_validation; if they diverged, the
// returned id would name no node.
std::string get_validation_env_report_id(std::string_view prefix) {
  return env::get_env_report_id(shared::validation_node_id(prefix));
}

void add_nodes_for_validation(Elements& elements, const ValidationRequest& request) {
  shared::add_package_pipeline(
      shared::PackagePipeline{.environment_id = shared::validation_node_id(request.prefix),
                              .requirements = "vx_validation==0.1.1-rc2\n",
                              .environment_per_dataset = true},
      elements, request);
}

}  // namespace tzr::validation::v8
