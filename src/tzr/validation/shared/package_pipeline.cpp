/*
 * Assembles the validation pipeline whose runner executes inside a Python environment built in the
 * room. The environment is put in place first, then the shared scripts, then the dataset's flags
 * and configuration, and finally the validation container with the log, report and check nodes
 * that read it. The container's command and its last two mounts come from the environment module,
 * and the dependencies are extended to match them. A second dataset using the same environment id
 * reuses the environment and the scripts.
 */
#include "tzr/validation/shared/package_pipeline.hpp"

#include <utility>

#include "tzr/assets/assets.hpp"
#include "tzr/validation/env/python_env.hpp"

namespace tzr::validation::shared {
namespace {

constexpr std::string_view kRunnerAsset = "validation/v8_to_v11/run_validation.py";

// Appends the environment unless the list already has it. Returns normally
// when the environment is (now) in place.
void ensure_environment(const PackagePipeline& pipeline, Elements& elements,
                        const Enclaves& enclaves) {
  const std::string& environment = pipeline.environment_id;
  // Both helpers that append the environment do so without looking at the list, so the presence
  // tests have to happen here.
  const bool has_activation =
      contains_element(elements, env::env_activation_script_id(environment));
  if (pipeline.environment_per_dataset) {
    // The activation node alone decides in this case; whether a creation node exists is not
    // examined.
    if (has_activation) return;
  } else {
    const bool has_creation = contains_element(elements, env::env_create_id(environment));
    if (has_activation && has_creation) return;
    // Having just one of the two nodes is an error: with activation present and creation absent,
    // the validation container would mount an archive from a node that is not in the list. When
    // both are absent, control falls through and both are added.
    if (has_activation != has_creation) {
      throw CompileError(
          "The python environment for the validation was not constructed correctly. The "
          "environment needs to have both a creation and an activation node!");
    }
  }
  // The two empty optionals leave the memory settings of the environment's containers unset. The
  // same id is used for creation and activation, matching the get_python_command call in
  // add_package_pipeline.
  env::add_python_env_creation(environment, elements, pipeline.requirements,
                               enclaves.static_specification_id, enclaves.static_protocol,
                               enclaves.python_specification_id, enclaves.python_protocol,
                               std::nullopt, std::nullopt);
  env::add_python_env_activation(environment, elements, enclaves.static_specification_id,
                                 enclaves.static_protocol);
}

const char* json_bool(bool value) { return value ? "true" : "false"; }

}  // namespace

// The keys are fixed and the values are bare booleans, so no escaping is needed. With only the
// first flag set the result is
// {"should_write_parquet":true,"force_spark_validation":false,"should_drop_invalid_rows":false}.
std::string run_flags_content(const PackageRunFlags& flags) {
  return std::string("{\"should_write_parquet\":") + json_bool(flags.should_write_parquet) +
         ",\"force_spark_validation\":" + json_bool(flags.force_spark_validation) +
         ",\"should_drop_invalid_rows\":" + json_bool(flags.should_drop_invalid_rows) + "}";
}

void add_package_pipeline(const PackagePipeline& pipeline, Elements& elements,
                          const ValidationRequest& request) {
  const std::string_view prefix = request.prefix;
  const Enclaves enclaves = enclaves_of(request);
  const PackageRunFlags flags{.should_write_parquet = request.should_write_parquet,
                              .force_spark_validation = request.force_spark_validation,
                              .should_drop_invalid_rows = request.should_drop_invalid_rows};
  // Runs before any other append, so a half-present room environment throws while the list is
  // still unchanged.
  ensure_environment(pipeline, elements, enclaves);
  append_static_node_if_absent(elements, SCRIPT_NODE_ID, assets::get(kRunnerAsset), enclaves);
  append_static_node_if_absent(elements, CHECK_NODE_ID, assets::get(CHECK_SCRIPT_ASSET), enclaves);

  const std::string args_id = std::string(prefix) + "_validation_args";
  const std::string config_id = config_node_id(prefix);
  // The args node carries the configuration node's name; stored rooms have it
  // so, and the name is not looked up by anything.
  append_static_node(elements, args_id, config_id, run_flags_content(flags), enclaves);
  // If the configuration cannot be written, this throws after the environment, the scripts and the
  // args node have been appended, and they remain in the list.
  append_config_node(elements, prefix, request.config, enclaves);

  const std::string data_id(request.data_node_id);
  MountPoints mounts = {{.path = "run_validation.py", .dependency = std::string(SCRIPT_NODE_ID)},
                        {.path = "validation_config", .dependency = config_id},
                        {.path = "input_data", .dependency = data_id},
                        {.path = "args.json", .dependency = args_id}};
  std::vector<std::string> dependencies = {data_id, std::string(SCRIPT_NODE_ID), config_id,
                                           args_id};
  // Marks where this function's own mounts end. It is 4 here, and get_python_command appends two
  // more, so the loop below visits indices 4 and 5.
  const std::size_t own_mounts = mounts.size();
  // The script name has to equal the path of the first mount, since the command runs it as
  // "/input/run_validation.py".
  auto command = env::get_python_command(pipeline.environment_id, pipeline.environment_id,
                                         "run_validation.py", mounts);
  // get_python_command adds mounts but no dependencies. Taking the ids from the mounts themselves
  // adds the environment's creation node and then its activation script, without repeating their
  // names here.
  for (std::size_t i = own_mounts; i < mounts.size(); ++i) {
    dependencies.push_back(mounts[i].dependency);
  }
  // Command, mounts and dependencies are moved out, so none of them may be read after this call.
  // The later nodes need only the prefix.
  append_container_node(elements,
                        ContainerNode{.id = validation_node_id(prefix),
                                      .command = std::move(command),
                                      .mounts = std::move(mounts),
                                      .dependencies = std::move(dependencies),
                                      .logs_on_error = true,
                                      .logs_on_success = true},
                        enclaves);
  append_log_node(elements, prefix, enclaves);
  append_report_node(elements, prefix, enclaves);
  append_check_node(elements, prefix, enclaves);
}

void RoomPackagePipeline::operator()(Elements& elements, const ValidationRequest& request) const {
  add_package_pipeline(PackagePipeline{.environment_id = std::string(ROOM_PYTHON_ENV_ID),
                                       .requirements = requirements,
                                       .environment_per_dataset = false},
                       elements, request);
}

std::string get_validation_env_report_id() { return env::get_env_report_id(ROOM_PYTHON_ENV_ID); }

}  // namespace tzr::validation::shared
