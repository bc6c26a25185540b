/*
 * Builds configuration elements for attestation specifications, leaves, workers and static
 * content. Adding a specification also records its worker protocol, so it must happen before
 * building a worker element that looks its protocol up by specification id. Static content is a
 * worker element with an encoded configuration, and its byte overload goes through the text one.
 * The two checks at the end return nothing on success and throw CompileError on a refused value.
 */
#include "tzr/elements/elements.hpp"

#include <algorithm>
#include <span>
#include <string_view>
#include <utility>

#include "tzr/proto/attestation/attestation.hpp"
#include "tzr/proto/wire.hpp"
#include "tzr/proto/workers/static_content.hpp"

namespace tzr::elements {

namespace dr = proto::data_room;
namespace container = proto::workers::container;

void add_enclave_specification_configuration_elements(const EnclaveSpecification& specification,
                                                      Elements& elements,
                                                      WorkerProtocols& protocols) {
  const auto bytes = decode_attestation_bytes_for_data_science(
      specification.id, specification.attestation_proto_base64);
  proto::attestation::AttestationSpecification attestation;
  try {
    attestation = proto::attestation::decode_attestation_specification(bytes);
  } catch (const proto::DecodeError& e) {
    // A wire decoding error is rethrown as CompileError so that the message names the
    // specification it belongs to.
    throw CompileError("Failed to decode attestation spec '" + specification.id +
                       "': " + e.display());
  }
  // Both outputs are touched only after decoding succeeded, so a specification that fails to
  // decode leaves neither an element nor a protocol behind.
  elements.push_back(dr::ConfigurationElement{.id = specification.id,
                                              .element = std::move(attestation)});
  // A repeated id replaces the protocol recorded earlier, while the elements keep both entries.
  protocols[specification.id] = specification.worker_protocol;
}

// Uses find rather than indexing, so an unknown specification is an error instead of a silently
// inserted protocol 0.
std::uint32_t resolve_specification(const WorkerProtocols& protocols, const std::string& id) {
  const auto it = protocols.find(id);
  if (it == protocols.end()) throw CompileError("No enclave specification found for '" + id + "'");
  return it->second;
}

dr::ConfigurationElement make_leaf_element(std::string id, std::string node_name,
                                           bool is_required) {
  return dr::ConfigurationElement{
      .id = std::move(id),
      .element = dr::ComputeNode{.node_name = std::move(node_name),
                                 .node = dr::ComputeNodeLeaf{.is_required = is_required}}};
}

dr::ConfigurationElement make_worker_element(WorkerElement element,
                                             const WorkerProtocols& protocols) {
  // Resolved in its own statement because the next call moves the element away, including the
  // specification id used for the lookup.
  const std::uint32_t protocol = resolve_specification(protocols, element.specification_id);
  return make_worker_element(std::move(element), protocol);
}

dr::ConfigurationElement make_worker_element(WorkerElement element, std::uint32_t protocol) {
  return dr::ConfigurationElement{
      .id = std::move(element.id),
      .element = dr::ComputeNode{
          .node_name = std::move(element.node_name),
          .node = dr::ComputeNodeBranch{
              .config = std::move(element.config),
              .dependencies = std::move(element.dependencies),
              .output_format = element.output_format,
              .protocol = dr::ComputeNodeProtocol{.version = protocol},
              .attestation_specification_id = std::move(element.specification_id)}}};
}

dr::ConfigurationElement make_static_content_element(std::string id, std::string node_name,
                                                     std::span<const std::uint8_t> content,
                                                     const std::string& specification_id,
                                                     const WorkerProtocols& protocols) {
  // The view carries an explicit length, so zero bytes in the content do not cut it short. It owns
  // nothing and relies on the caller's buffer for the duration of the call.
  const std::string_view view(reinterpret_cast<const char*>(content.data()), content.size());
  return make_static_content_element(std::move(id), std::move(node_name), view, specification_id,
                                     protocols);
}

dr::ConfigurationElement make_static_content_element(std::string id, std::string node_name,
                                                     std::string_view content,
                                                     const std::string& specification_id,
                                                     const WorkerProtocols& protocols) {
  // Encoded from a view of the content: no configuration value holds a copy.
  return make_worker_element(
      WorkerElement{.id = std::move(id),
                    .node_name = std::move(node_name),
                    .config = container::encode_static_content(content),
                    .dependencies = {},
                    .output_format = dr::ComputeNodeFormat::Raw,
                    .specification_id = specification_id},
      protocols);
}

container::ContainerWorkerConfiguration make_container_configuration(
    std::vector<std::string> command, std::vector<container::MountPoint> mounts,
    bool enable_logs_on_error, bool enable_logs_on_success) {
  return container::ContainerWorkerConfiguration{
      .static_image = container::StaticImage{.command = std::move(command),
                                             .mount_points = std::move(mounts),
                                             .output_path = "/output",
                                             .enable_logs_on_error = enable_logs_on_error,
                                             .enable_logs_on_success = enable_logs_on_success}};
}

// Accepts only a relative path that cannot climb out of /input. `what` names the kind of value in
// the error message.
void check_mount_path(std::string_view path, std::string_view node_id, std::string_view what) {
  auto refuse = [&](std::string_view rule) {
    throw CompileError("Node '" + std::string(node_id) + "': " + std::string(what) + " '" +
                       std::string(path) + "' cannot be mounted under /input: " +
                       std::string(rule));
  };
  // Has to be the first check, since front() below is undefined on an empty view.
  if (path.empty()) refuse("it is empty");
  if (path.find('\0') != std::string_view::npos) refuse("it contains a NUL byte");
  if (path.front() == '/') refuse("it starts with '/'");
  std::size_t start = 0;
  while (start <= path.size()) {
    // When no slash is left, find returns npos and min clamps it to the path's size, so the next
    // start passes the end and the loop stops. Without the clamp, npos + 1 would wrap to 0 and the
    // scan would start over. For "a/../b" the components are [0,1) "a" and then [2,4) "..", which
    // is refused.
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view component = path.substr(start, end - start);
    // Components are compared whole, so a name such as "..data" passes. Empty components, as in
    // "a//b" or after a trailing slash, pass too.
    if (component == "." || component == "..") refuse("it has a '.' or '..' component");
    start = end + 1;
  }
}

void check_command_argument(std::string_view argument, std::string_view node_id,
                            std::string_view what) {
  // A leading dash could make the called program read the value as an option instead of data. An
  // empty argument passes, as does a dash further in.
  if (argument.starts_with('-')) {
    throw CompileError("Node '" + std::string(node_id) + "': " + std::string(what) + " '" +
                       std::string(argument) + "' cannot be passed as a command argument: it starts with '-'");
  }
}

}  // namespace tzr::elements
