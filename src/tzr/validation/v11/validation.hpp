#pragma once
// Generation v11 of the dataset validation pipeline: the runner hands the
// dataset to the validation package, installed from "vx_validation==0.1.4" (no
// line feed) in one Python environment for the whole room,
// E = "__validation_python_env". Used by data science rooms v13, data lab v10
// and audience builder rooms v6.
//
// add_nodes_for_validation appends, in order: the five nodes of
// environment E unless both E + "_env_create" and E + "_env_activation_script"
// are already present, "__validation_script" and "__validation_check" (each
// only when absent), then P + "_validation_args" (the run flags as JSON; its
// compute node is named P + "_validation_config"), P + "_validation_config",
// P + "_validation", P + "_validation_log", P + "_validation_report" and
// P + "_validation_check". D is mounted as "input_data"; the caller's
// configuration is not changed. Errors (CompileError): exactly one of the two
// environment nodes present ("The python environment for the validation was not
// constructed correctly. ..."), raised before anything is appended; the flags
// or the configuration not writable as JSON, after which the elements already
// appended stay.

#include "tzr/validation/shared/package_pipeline.hpp"

namespace tzr::validation::v11 {

// Elements, ValidationConfig, VALIDATION_REPORT_FILENAME, get_validation_report_id.
using namespace shared::module_interface;

// "__validation_python_env_env_report": the build report of the room's
// validation environment.
using shared::get_validation_env_report_id;

inline void add_nodes_for_validation(Elements& elements, const ValidationRequest& request) {
  constexpr shared::RoomPackagePipeline pipeline{"vx_validation==0.1.4"};
  pipeline(elements, request);
}

}  // namespace tzr::validation::v11
