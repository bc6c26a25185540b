#include "tzr/validation/v8/validation.hpp"

#include "tzr/validation/env/python_env.hpp"
#include "tzr/validation/shared/package_pipeline.hpp"

namespace tzr::validation::v8 {

std::string get_validation_env_report_id(std::string_view prefix) {
  return env::get_env_report_id(shared::validation_node_id(prefix));
}

void add_nodes_for_validation(Elements& elements, std::string_view prefix,
                              std::string_view data_node_id, const ValidationConfig& config,
                              std::string_view static_content_specification_id,
                              std::uint32_t static_content_protocol,
                              std::string_view python_specification_id,
                              std::uint32_t python_protocol, bool should_write_parquet,
                              bool force_spark_validation, bool should_drop_invalid_rows) {
  shared::add_package_pipeline(
      shared::PackagePipeline{.environment_id = shared::validation_node_id(prefix),
                              .requirements = "vx_validation==0.1.1-rc2\n",
                              .environment_per_dataset = true},
      elements, prefix, data_node_id, config,
      shared::enclaves_of(static_content_specification_id, static_content_protocol,
                          python_specification_id, python_protocol),
      {.should_write_parquet = should_write_parquet,
       .force_spark_validation = force_spark_validation,
       .should_drop_invalid_rows = should_drop_invalid_rows});
}

}  // namespace tzr::validation::v8
