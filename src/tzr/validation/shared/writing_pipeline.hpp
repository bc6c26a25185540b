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

// One generation of this shape. should_write_parquet writes
// "/output/dataset.parquet" instead of "/output/dataset.csv";
// force_spark_validation adds "--force-spark" to the runner's command. Throws CompileError only if the configuration cannot be written as
// JSON; shared nodes appended before that stay in the list.
struct WritingPipeline {
  assets::AssetKey runner_asset;  // the generation's run_validation.py

  // False for a runner that knows no "--force-spark": the request's flag is
  // then not read.
  bool reads_force_spark = true;

  void operator()(Elements& elements, const ValidationRequest& request) const;
};

}  // namespace tzr::validation::shared
