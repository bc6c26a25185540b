#pragma once
// The pieces every generation of the dataset validation pipeline is built
// from: the presence test of a room's shared nodes, the static-content and
// container node shapes, the per-dataset nodes that read the validation
// container's output, and the configuration content shipped to the enclave.
//
// Naming: P is the caller's node-id prefix of one dataset (per-dataset ids are
// P followed by a fixed suffix), D the id of the node whose output is the
// dataset. Shared ids of a room begin with "__validation".

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tzr/elements/elements.hpp"
#include "tzr/elements/written.hpp"
#include "tzr/proto/workers/container.hpp"
#include "tzr/validation_config/v0.hpp"

namespace tzr::validation::shared {

using Elements = elements::Elements;
using validation_config::v0::ValidationConfig;
using MountPoints = std::vector<proto::workers::container::MountPoint>;

// The report file the validation container writes and the report node copies.
inline constexpr std::string_view VALIDATION_REPORT_FILENAME = "validation-report.json";

// Ids of the nodes that every pipeline of a room shares.
inline constexpr std::string_view SCRIPT_NODE_ID = "__validation_script";
inline constexpr std::string_view CHECK_NODE_ID = "__validation_check";

// The check script that every generation from v1 on ships as CHECK_NODE_ID.
inline constexpr std::string_view CHECK_SCRIPT_ASSET = "validation/v1_to_v11/check_validation.py";

// The two enclaves a pipeline runs on: static contents are served by one,
// containers run on the Python one.
struct Enclaves {
  std::string static_specification_id;
  std::uint32_t static_protocol = 0;
  std::string python_specification_id;
  std::uint32_t python_protocol = 0;
};

Enclaves enclaves_of(std::string_view static_specification_id, std::uint32_t static_protocol,
                     std::string_view python_specification_id, std::uint32_t python_protocol);

// What a caller asks of any generation: validate the dataset that D outputs,
// naming the per-dataset nodes after P. The run flags are read only by the
// generations whose runner knows them (writing Parquet from v4 on, forcing
// Spark from v5 on, dropping invalid rows from v8 on); the others ignore them.
struct ValidationRequest {
  std::string_view prefix;        // P
  std::string_view data_node_id;  // D
  const ValidationConfig& config;
  std::string_view static_content_specification_id;
  std::uint32_t static_content_protocol = 0;
  std::string_view python_specification_id;
  std::uint32_t python_protocol = 0;
  bool should_write_parquet = false;
  bool force_spark_validation = false;
  bool should_drop_invalid_rows = false;
};

Enclaves enclaves_of(const ValidationRequest& request);

// One generation, as a room version's profile names it: every generation's
// add_nodes_for_validation has this signature.
using Generation = void (*)(Elements& elements, const ValidationRequest& request);

// True when an element of the list has exactly this id (whatever its kind).
bool contains_element(const Elements& elements, std::string_view id);

// A static-content node publishing `content` unchanged (output Raw, no
// dependencies), named `node_name`.
void append_static_node(Elements& elements, std::string id, std::string node_name,
                        std::string_view content, const Enclaves& enclaves);
// The same, named by its id.
void append_static_node(Elements& elements, std::string id, std::string_view content,
                        const Enclaves& enclaves);
// Appends the node named by its id only when no element has that id yet; a
// shared node of an earlier call (of any generation) is reused unchanged.
void append_static_node_if_absent(Elements& elements, std::string_view id, std::string_view content,
                                  const Enclaves& enclaves);

// The container shape shared by every pipeline: output "/output", output
// format Zip, on the Python enclave.
struct ContainerNode {
  std::string id;  // also the compute node's name
  std::vector<std::string> command;
  MountPoints mounts;
  std::vector<std::string> dependencies;
  bool logs_on_error = false;
  bool logs_on_success = false;
};
void append_container_node(Elements& elements, ContainerNode node, const Enclaves& enclaves);
// The same with more settings than the node's log switches (which `settings`
// holds in their place).
void append_container_node(Elements& elements, ContainerNode node,
                           const elements::ContainerSettings& settings, const Enclaves& enclaves);

// Per-dataset ids.
std::string config_node_id(std::string_view prefix);            // P + "_validation_config"
std::string validation_node_id(std::string_view prefix);        // P + "_validation"
std::string get_validation_report_id(std::string_view prefix);  // P + "_validation_report"

// The configuration as the enclave reads it: a copy rewritten by
// with_hash_format_if_required, as compact JSON. The caller's value is kept.
std::string validation_config_content(const ValidationConfig& config);

// P + "_validation_config", holding validation_config_content(config).
void append_config_node(Elements& elements, std::string_view prefix, const ValidationConfig& config,
                        const Enclaves& enclaves);
// P + "_validation_log": keeps the validation container's log, and succeeds
// when there is none.
void append_log_node(Elements& elements, std::string_view prefix, const Enclaves& enclaves);
// P + "_validation_report": copies the report out of the validation container.
void append_report_node(Elements& elements, std::string_view prefix, const Enclaves& enclaves);
// P + "_validation_check": runs the shared check script over the report.
void append_check_node(Elements& elements, std::string_view prefix, const Enclaves& enclaves);

}  // namespace tzr::validation::shared

// What every generation's module offers beside its add_nodes_for_validation
// (a Generation);
// each module takes these names in with a using-directive.
namespace tzr::validation::shared::module_interface {
using shared::Elements;
using shared::Generation;
using shared::ValidationConfig;
using shared::ValidationRequest;
// "validation-report.json", the report the validation container writes.
using shared::VALIDATION_REPORT_FILENAME;
// P + "_validation_report": the node that publishes the report.
using shared::get_validation_report_id;
}  // namespace tzr::validation::shared::module_interface
