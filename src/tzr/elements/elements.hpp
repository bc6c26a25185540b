#pragma once
// The configuration elements every room kind builds the same way: attestation
// elements from enclave specifications, and the shapes of compiled compute
// nodes (leaf, worker branch, static content, container) with the checks on
// names that a container sees as paths or arguments. Builders append to a
// caller-owned list and throw CompileError; the caller drops the list on
// failure.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tzr/elements/enclave_specification.hpp"
#include "tzr/proto/data_room/data_room.hpp"
#include "tzr/proto/workers/container.hpp"

namespace tzr::elements {

using Elements = std::vector<proto::data_room::ConfigurationElement>;
// Enclave-specification id to its worker protocol.
using WorkerProtocols = std::unordered_map<std::string, std::uint32_t>;

void add_enclave_specification_configuration_elements(const EnclaveSpecification& specification,
                                                      Elements& elements,
                                                      WorkerProtocols& protocols);

// The worker protocol of the specification named `id`, or
// "No enclave specification found for '<id>'".
std::uint32_t resolve_specification(const WorkerProtocols& protocols, const std::string& id);

// ---- element shapes ---------------------------------------------------------------

proto::data_room::ConfigurationElement make_leaf_element(std::string id, std::string node_name,
                                                         bool is_required);

struct WorkerElement {
  std::string id;
  std::string node_name;
  proto::Bytes config;  // a length-delimited worker configuration
  std::vector<std::string> dependencies;
  proto::data_room::ComputeNodeFormat output_format = proto::data_room::ComputeNodeFormat::Zip;
  std::string specification_id;
};
// Resolves the specification's worker protocol, then builds the branch element.
proto::data_room::ConfigurationElement make_worker_element(WorkerElement element,
                                                           const WorkerProtocols& protocols);
// The same for a caller that holds the protocol.
proto::data_room::ConfigurationElement make_worker_element(WorkerElement element,
                                                           std::uint32_t protocol);

// A branch that publishes `content` unchanged, run on `specification_id`.
// Scripts and shipped assets are given as their text: no byte copy of them
// is made to call this.
proto::data_room::ConfigurationElement make_static_content_element(
    std::string id, std::string node_name, std::string_view content,
    const std::string& specification_id, const WorkerProtocols& protocols);
proto::data_room::ConfigurationElement make_static_content_element(
    std::string id, std::string node_name, std::span<const std::uint8_t> content,
    const std::string& specification_id, const WorkerProtocols& protocols);

// A container configuration with the given command and mounts, writing to
// "/output"; memory size, chunk-cache ratio and network access unset.
proto::workers::container::ContainerWorkerConfiguration make_container_configuration(
    std::vector<std::string> command, std::vector<proto::workers::container::MountPoint> mounts,
    bool enable_logs_on_error, bool enable_logs_on_success);

// Names that become paths under the container's /input must stay below it:
// not empty, no NUL byte, no leading "/", no "." or ".." component.
void check_mount_path(std::string_view path, std::string_view node_id, std::string_view what);
// A name passed as a separate command argument must not read as an option.
void check_command_argument(std::string_view argument, std::string_view node_id,
                            std::string_view what);

}  // namespace tzr::elements
