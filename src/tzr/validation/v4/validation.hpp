#pragma once
// Generation v4 of the dataset validation pipeline: the v4 runner validates
// with the container image's "/bin/validate" (in chunks from 64 MiB of input
// on), checks the unique keys with Spark and writes the validated dataset. Used
// by data science rooms v7 (CSV) and data labs v3 (Parquet).
//
// add_nodes_for_validation appends, in order:
// "__validation_script" and "__validation_check" (each only when absent), then
// P + "_validation_config", P + "_validation", P + "_validation_log",
// P + "_validation_report" and P + "_validation_check". The validated dataset
// is written to "/output/dataset.parquet" when should_write_parquet, else
// "/output/dataset.csv". D is mounted as "input_data"; the caller's
// configuration is not changed. Throws CompileError only if the configuration
// cannot be written as JSON; shared nodes appended before that stay.

#include <cstdint>
#include <string>
#include <string_view>

#include "tzr/validation/shared/nodes.hpp"

namespace tzr::validation::v4 {

// Elements, ValidationConfig, VALIDATION_REPORT_FILENAME, get_validation_report_id.
using namespace shared::module_interface;

void add_nodes_for_validation(Elements& elements, const ValidationRequest& request);

}  // namespace tzr::validation::v4
