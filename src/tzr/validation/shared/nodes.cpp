/*
 * Builds the static and container nodes from which the dataset validation pipelines are assembled,
 * appending each to the caller's element list. Per-dataset ids are derived from the prefix alone,
 * which is how the log, report and check nodes find the validation container without being handed
 * its id. One Enclaves value carries both targets: static contents go to the first, containers to
 * the second. Nodes refer to each other only by id, so the calling pipeline has to append the ones
 * that are named here.
 */
#include "tzr/validation/shared/nodes.hpp"

#include <algorithm>
#include <utility>

#include "tzr/elements/written.hpp"
#include "tzr/json/error.hpp"
#include "tzr/proto/workers/static_content.hpp"

namespace tzr::validation::shared {
namespace {

namespace dr = proto::data_room;
namespace ds = tzr::elements;


// Reserves the combined length first, so the two appends need no further allocation. An empty
// prefix yields the suffix alone.
std::string joined(std::string_view prefix, std::string_view suffix) {
  std::string id;
  id.reserve(prefix.size() + suffix.size());
  id.append(prefix).append(suffix);
  return id;
}

}  // namespace

Enclaves enclaves_of(std::string_view static_specification_id, std::uint32_t static_protocol,
                     std::string_view python_specification_id, std::uint32_t python_protocol) {
  // The ids are copied into owned strings, so the result stays valid after the caller's views are
  // gone.
  return Enclaves{.static_specification_id = std::string(static_specification_id),
                  .static_protocol = static_protocol,
                  .python_specification_id = std::string(python_specification_id),
                  .python_protocol = python_protocol};
}

Enclaves enclaves_of(const ValidationRequest& request) {
  return enclaves_of(request.static_content_specification_id, request.static_content_protocol,
                     request.python_specification_id, request.python_protocol);
}

bool contains_element(const Elements& elements, std::string_view id) {
  // Linear in the length of the list. Ids are compared in full, so "a_validation" does not match
  // "a_validation_log".
  return std::any_of(elements.begin(), elements.end(),
                     [&](const dr::ConfigurationElement& element) { return element.id == id; });
}

void append_static_node(Elements& elements, std::string id, std::string node_name,
                        std::string_view content, const Enclaves& enclaves) {
  // The runner scripts are tens of kilobytes: encoded straight from the
  // embedded text, into the room itself when it is written as it is built.
  ds::add_static_content_element(elements, std::move(id), std::move(node_name), content,
                                 enclaves.static_protocol, enclaves.static_specification_id);
}

void append_static_node(Elements& elements, std::string id, std::string_view content,
                        const Enclaves& enclaves) {
  // The name is copied in a statement of its own because id is moved in the call below. Argument
  // evaluation order is not fixed, so a copy made inside that call could read a string already
  // moved from.
  std::string name = id;
  append_static_node(elements, std::move(id), std::move(name), content, enclaves);
}

void append_static_node_if_absent(Elements& elements, std::string_view id, std::string_view content,
                                  const Enclaves& enclaves) {
  if (!contains_element(elements, id))
    append_static_node(elements, std::string(id), content, enclaves);
}

void append_container_node(Elements& elements, ContainerNode node, const Enclaves& enclaves) {
  // The switches are taken out of the node here because the overload called next reads its
  // settings argument and not the node's own two fields.
  const ds::ContainerSettings settings{.logs_on_error = node.logs_on_error,
                                       .logs_on_success = node.logs_on_success};
  append_container_node(elements, std::move(node), settings, enclaves);
}

void append_container_node(Elements& elements, ContainerNode node,
                           const ds::ContainerSettings& settings, const Enclaves& enclaves) {
  // Written from its parts when the room is written as it is built: the
  // pipelines add several containers per dataset.
  std::string name = node.id;
  // The id is moved only now, after the name was copied from it. Command and mounts are passed
  // without a move, while the dependencies are handed over.
  ds::add_container_element(elements, std::move(node.id), std::move(name), node.command,
                            node.mounts, std::move(node.dependencies), settings,
                            enclaves.python_protocol, enclaves.python_specification_id);
}

std::string config_node_id(std::string_view prefix) { return joined(prefix, "_validation_config"); }

std::string validation_node_id(std::string_view prefix) { return joined(prefix, "_validation"); }

std::string get_validation_report_id(std::string_view prefix) {
  return joined(prefix, "_validation_report");
}

std::string validation_config_content(const ValidationConfig& config) {
  // A failure in the hash-format rewrite or in the JSON writing that arrives as json::Error leaves
  // as a compile error, so pipeline callers need to handle only that kind.
  try {
    return validation_config::v0::to_json(
        validation_config::v0::with_hash_format_if_required(config));
  } catch (const json::Error& error) {
    throw error.to_compile_error();
  }
}

void append_config_node(Elements& elements, std::string_view prefix, const ValidationConfig& config,
                        const Enclaves& enclaves) {
  // The content is computed before append_static_node runs, so a configuration that cannot be
  // written throws without adding this node. Nodes appended earlier stay in the list.
  append_static_node(elements, config_node_id(prefix), validation_config_content(config), enclaves);
}

void append_log_node(Elements& elements, std::string_view prefix, const Enclaves& enclaves) {
  const std::string validation = validation_node_id(prefix);
  // The redirection and "|| :" need a shell, hence "sh -c". The ":" turns a failed cp into exit
  // status 0; without it, a missing container.log would make this node fail.
  append_container_node(
      elements,
      ContainerNode{
          .id = joined(prefix, "_validation_log"),
          .command = {"sh", "-c", "cp /input/upstream/container.log /output/ 2> /dev/null || :"},
          .mounts = {{.path = "upstream", .dependency = validation}},
          .dependencies = {validation},
          .logs_on_error = true,
          .logs_on_success = true},
      enclaves);
}

void append_report_node(Elements& elements, std::string_view prefix, const Enclaves& enclaves) {
  const std::string validation = validation_node_id(prefix);
  // Copies /input/validation/validation-report.json to /output/validation-report.json. There is no
  // fallback as in the log node, so cp fails here when the validation container left no report.
  append_container_node(
      elements,
      ContainerNode{.id = get_validation_report_id(prefix),
                    .command = {"cp", joined("/input/validation/", VALIDATION_REPORT_FILENAME),
                                joined("/output/", VALIDATION_REPORT_FILENAME)},
                    .mounts = {{.path = "validation", .dependency = validation}},
                    .dependencies = {validation},
                    .logs_on_error = true,
                    .logs_on_success = false},
      enclaves);
}

void append_check_node(Elements& elements, std::string_view prefix, const Enclaves& enclaves) {
  const std::string validation = validation_node_id(prefix);
  // The check script is referred to by its shared id without a presence test, so the pipeline must
  // have put CHECK_NODE_ID in the list. The second mount exposes the validation container's output
  // under /input/validation.
  append_container_node(elements,
                        ContainerNode{.id = joined(prefix, "_validation_check"),
                                      .command = {"python", "/input/check_validation.py"},
                                      .mounts = {{.path = "check_validation.py",
                                                  .dependency = std::string(CHECK_NODE_ID)},
                                                 {.path = "validation", .dependency = validation}},
                                      .dependencies = {validation, std::string(CHECK_NODE_ID)},
                                      .logs_on_error = true,
                                      .logs_on_success = false},
                        enclaves);
}

}  // namespace tzr::validation::shared
