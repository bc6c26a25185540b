#pragma once
// Generation v8 of the dataset validation pipeline: the runner hands the
// dataset to the validation package, installed from "vx_validation==0.1.1-rc2"
// and a line feed in a Python environment of the dataset's own,
// E = P + "_validation". Used by data lab v7 and audience builder rooms v2.
//
// add_nodes_for_validation appends, in order: the five nodes of
// environment E unless E + "_env_activation_script" is already present,
// "__validation_script" and "__validation_check" (each only when absent), then
// P + "_validation_args" (the run flags as JSON; its compute node is named
// P + "_validation_config"), P + "_validation_config", P + "_validation",
// P + "_validation_log", P + "_validation_report" and P + "_validation_check".
// D is mounted as "input_data"; the caller's configuration is not changed.
// Throws CompileError only if the flags or the configuration cannot be written
// as JSON; elements appended before that stay in the list.

#include <cstdint>
#include <string>
#include <string_view>

#include "tzr/validation/shared/nodes.hpp"

namespace tzr::validation::v8 {

// Elements, ValidationConfig, VALIDATION_REPORT_FILENAME, get_validation_report_id.
using namespace shared::module_interface;

// P + "_validation_env_report": the build report of the dataset's environment.
std::string get_validation_env_report_id(std::string_view prefix);

void add_nodes_for_validation(Elements& elements, const ValidationRequest& request);

}  // namespace tzr::validation::v8
