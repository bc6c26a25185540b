#include "tzr/validation/v4/validation.hpp"

#include "tzr/validation/shared/writing_pipeline.hpp"

namespace tzr::validation::v4 {

void add_nodes_for_validation(Elements& elements, std::string_view prefix,
                              std::string_view data_node_id, const ValidationConfig& config,
                              std::string_view static_content_specification_id,
                              std::uint32_t static_content_protocol,
                              std::string_view python_specification_id,
                              std::uint32_t python_protocol, bool should_write_parquet) {
  // The v4 runner knows no "--force-spark": the later shape without the flag.
  constexpr shared::WritingPipeline pipeline{.runner_asset = "validation/v4/run_validation.py"};
  pipeline(elements, prefix, data_node_id, config, static_content_specification_id,
           static_content_protocol, python_specification_id, python_protocol, should_write_parquet,
           /*force_spark=*/false);
}

}  // namespace tzr::validation::v4
