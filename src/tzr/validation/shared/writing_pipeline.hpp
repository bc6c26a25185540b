#pragma once
// The pipeline shape of generations v4 to v7: the runner validates the dataset
// with the container image's validation program and writes the validated
// dataset (CSV or Parquet), the report and the types file. Nodes, in order:
// "__validation_script" and "__validation_check" (each only when absent), then
// P + "_validation_config", P + "_validation", P + "_validation_log",
// P + "_validation_report" and P + "_validation_check".

#include <string_view>

#include "tzr/assets/assets.hpp"
#include "tzr/validation/shared/nodes.hpp"

namespace tzr::validation::shared {

// One generation of this shape, called as its add_nodes_for_validation:
// (elements, P, D, config, static-content specification id and protocol,
// Python specification id and protocol, should_write_parquet, force_spark).
// should_write_parquet writes "/output/dataset.parquet" instead of
// "/output/dataset.csv"; force_spark adds "--force-spark" to the runner's
// command. Throws CompileError only if the configuration cannot be written as
// JSON; shared nodes appended before that stay in the list.
struct WritingPipeline {
  assets::AssetKey runner_asset;  // the generation's run_validation.py

  void operator()(Elements& elements, std::string_view prefix, std::string_view data_node_id,
                  const ValidationConfig& config, std::string_view static_content_specification_id,
                  std::uint32_t static_content_protocol, std::string_view python_specification_id,
                  std::uint32_t python_protocol, bool should_write_parquet, bool force_spark) const;
};

}  // namespace tzr::validation::shared
