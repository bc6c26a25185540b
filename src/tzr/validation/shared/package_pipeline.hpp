#pragma once
// The pipeline shape of generations v8 to v11: a Python environment with the
// pinned validation package `vx_validation` is built in the room, and a short
// runner script hands the dataset's paths and the run flags to the package.
// Nodes, in order: the environment E (five nodes, only when absent), the
// shared "__validation_script" and "__validation_check" (each only when
// absent), then P + "_validation_args", P + "_validation_config",
// P + "_validation", P + "_validation_log", P + "_validation_report" and
// P + "_validation_check".

#include <string>
#include <string_view>

#include "tzr/validation/shared/nodes.hpp"

namespace tzr::validation::shared {

// The environment id of generations whose environment serves the whole room.
inline constexpr std::string_view ROOM_PYTHON_ENV_ID = "__validation_python_env";

struct PackagePipeline {
  std::string environment_id;     // E
  std::string_view requirements;  // the pinned package, installed in E
  // True when E belongs to the dataset: only its activation script is looked
  // for. False when E is the room's: its creation and activation nodes must be
  // both present or both absent.
  bool environment_per_dataset = false;
};

struct PackageRunFlags {
  bool should_write_parquet = false;
  bool force_spark_validation = false;
  bool should_drop_invalid_rows = false;
};

// The run flags as the runner reads them from "/input/args.json".
std::string run_flags_content(const PackageRunFlags& flags);

// Generations whose environment serves the whole room (E = ROOM_PYTHON_ENV_ID).
// Throws CompileError when exactly one of E + "_env_create" and
// E + "_env_activation_script" is present, before appending anything.
struct RoomPackagePipeline {
  std::string_view requirements;  // the pinned package

  void operator()(Elements& elements, const ValidationRequest& request) const;
};

// "__validation_python_env_env_report": the build report of the room's
// validation environment.
std::string get_validation_env_report_id();

void add_package_pipeline(const PackagePipeline& pipeline, Elements& elements,
                          const ValidationRequest& request);

}  // namespace tzr::validation::shared
