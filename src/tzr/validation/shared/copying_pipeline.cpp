/*
 * Appends the nodes that validate one dataset with a runner script which also writes the dataset
 * to its output. The script nodes come first and are shared across datasets, so a repeated call
 * finds them by id and adds only its own four nodes. The validation container mounts the
 * configuration and the dataset, and the report and check nodes then read that container's output.
 */
#include "tzr/validation/shared/copying_pipeline.hpp"

#include <string>
#include <utility>

#include "tzr/assets/assets.hpp"

namespace tzr::validation::shared {
namespace {
constexpr std::string_view kValidatorNodeId = "__validation_wasm";
}  // namespace

void CopyingPipeline::operator()(Elements& elements, const ValidationRequest& request) const {
  const std::string_view prefix = request.prefix;
  const Enclaves enclaves = enclaves_of(request);
  // Each shared node is looked for just before it would be appended.
  if (validator_asset) {
    append_static_node_if_absent(elements, kValidatorNodeId, assets::get(*validator_asset),
                                 enclaves);
  }
  append_static_node_if_absent(elements, SCRIPT_NODE_ID, assets::get(runner_asset), enclaves);
  append_static_node_if_absent(elements, CHECK_NODE_ID, assets::get(check_asset), enclaves);
  append_config_node(elements, prefix, request.config, enclaves);

  const std::string config_id = config_node_id(prefix);
  const std::string data_id(request.data_node_id);
  // Each /input path in the command has to match a mount path: "/input/validation_config" is the
  // mount "validation_config". The report name comes from the constant that append_report_node
  // also uses, so writer and reader stay in step.
  ContainerNode validation{
      .id = validation_node_id(prefix),
      .command = {"python", "/input/run_validation.py", "--input", "/input/input_data", "--config",
                  "/input/validation_config", std::string(validator_option),
                  std::string(validator_path), "--output", "/output/dataset.csv", "--report",
                  "/output/" + std::string(VALIDATION_REPORT_FILENAME), "--types", "/output/types"},
      .mounts = {{.path = "run_validation.py", .dependency = std::string(SCRIPT_NODE_ID)}},
      .dependencies = {data_id},
      .logs_on_error = true,
      .logs_on_success = false};
  if (validator_asset) {
    // Mount and dependency are added under the same condition as the node itself, so a pipeline
    // without a validator asset never refers to that id.
    validation.mounts.push_back(
        {.path = "validate_wasm", .dependency = std::string(kValidatorNodeId)});
    validation.dependencies.emplace_back(kValidatorNodeId);
  }
  validation.mounts.push_back({.path = "validation_config", .dependency = config_id});
  // The dataset is the first dependency but the last mount.
  validation.mounts.push_back({.path = "input_data", .dependency = data_id});
  validation.dependencies.emplace_back(SCRIPT_NODE_ID);
  validation.dependencies.push_back(config_id);
  append_container_node(elements, std::move(validation), enclaves);

  append_report_node(elements, prefix, enclaves);
  append_check_node(elements, prefix, enclaves);
}

}  // namespace tzr::validation::shared
