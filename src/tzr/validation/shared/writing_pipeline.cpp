/*
 * Turns one validation request into nodes appended to the caller's element list. The scripts that
 * several datasets share go in first, then the dataset's configuration, then the container that
 * runs the validator, then its log, report and check nodes. The container names its inputs by node
 * id, so the ids computed here have to equal those the append helpers give their nodes.
 */
#include "tzr/validation/shared/writing_pipeline.hpp"

#include <string>
#include <utility>

#include "tzr/assets/assets.hpp"

namespace tzr::validation::shared {

void WritingPipeline::operator()(Elements& elements, const ValidationRequest& request) const {
  const std::string_view prefix = request.prefix;
  const bool should_write_parquet = request.should_write_parquet;
  // A request for Spark is dropped without an error when the runner does not know the option.
  const bool force_spark = reads_force_spark && request.force_spark_validation;
  const Enclaves enclaves = enclaves_of(request);
  append_static_node_if_absent(elements, SCRIPT_NODE_ID, assets::get(runner_asset), enclaves);
  append_static_node_if_absent(elements, CHECK_NODE_ID, assets::get(CHECK_SCRIPT_ASSET), enclaves);
  append_config_node(elements, prefix, request.config, enclaves);

  const std::string config_id = config_node_id(prefix);
  const std::string data_id(request.data_node_id);
  // A mount path is relative to /input: "input_data" here is "/input/input_data" in the command,
  // so both must change together.
  ContainerNode validation{
      .id = validation_node_id(prefix),
      .command = {"python", "/input/run_validation.py", "--input", "/input/input_data", "--config",
                  "/input/validation_config", "--bin", "/bin/validate", "--output",
                  should_write_parquet ? "/output/dataset.parquet" : "/output/dataset.csv",
                  "--report", "/output/" + std::string(VALIDATION_REPORT_FILENAME), "--types",
                  "/output/types"},
      .mounts = {{.path = "run_validation.py", .dependency = std::string(SCRIPT_NODE_ID)},
                 {.path = "validation_config", .dependency = config_id},
                 {.path = "input_data", .dependency = data_id}},
      .dependencies = {data_id, std::string(SCRIPT_NODE_ID), config_id},
      .logs_on_error = true,
      .logs_on_success = true};
  if (force_spark) validation.command.emplace_back("--force-spark");
  append_container_node(elements, std::move(validation), enclaves);

  append_log_node(elements, prefix, enclaves);
  append_report_node(elements, prefix, enclaves);
  append_check_node(elements, prefix, enclaves);
}

}  // namespace tzr::validation::shared
