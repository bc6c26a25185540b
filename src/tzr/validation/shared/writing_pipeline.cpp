#include "tzr/validation/shared/writing_pipeline.hpp"

#include <string>
#include <utility>

#include "tzr/assets/assets.hpp"

namespace tzr::validation::shared {

void WritingPipeline::operator()(Elements& elements, std::string_view prefix,
                                 std::string_view data_node_id, const ValidationConfig& config,
                                 std::string_view static_content_specification_id,
                                 std::uint32_t static_content_protocol,
                                 std::string_view python_specification_id,
                                 std::uint32_t python_protocol, bool should_write_parquet,
                                 bool force_spark) const {
  const Enclaves enclaves = enclaves_of(static_content_specification_id, static_content_protocol,
                                        python_specification_id, python_protocol);
  append_static_node_if_absent(elements, SCRIPT_NODE_ID, assets::get(runner_asset), enclaves);
  append_static_node_if_absent(elements, CHECK_NODE_ID, assets::get(CHECK_SCRIPT_ASSET), enclaves);
  append_config_node(elements, prefix, config, enclaves);

  const std::string config_id = config_node_id(prefix);
  const std::string data_id(data_node_id);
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
