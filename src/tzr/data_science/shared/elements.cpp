/*
 * Turns enclave specifications and participants into room elements, and supplies the lookups and
 * element builders that node lowering shares. Specifications have to be added first: each records
 * its worker protocol under its id, and make_worker_element later reads that map to complete a
 * branch node. Elements refer to one another by id string alone, so an id or suffix changed here
 * must change wherever it is referenced. Ids that cannot be resolved, attestations that do not
 * decode and refused mount paths end in a CompileError.
 */
#include "tzr/data_science/shared/elements.hpp"

#include <utility>

#include "tzr/proto/attestation/attestation.hpp"
#include "tzr/proto/wire.hpp"

namespace tzr::data_science::shared {

namespace dr = proto::data_room;
namespace container = proto::workers::container;

// Both outputs are touched only after decoding succeeds, so a bad attestation leaves the element
// list and the protocol map as they were.
void add_enclave_specification_configuration_elements(const EnclaveSpecification& specification,
                                                      Elements& elements,
                                                      WorkerProtocols& protocols) {
  const auto bytes = decode_attestation_bytes_for_data_science(
      specification.id, specification.attestation_proto_base64);
  proto::attestation::AttestationSpecification attestation;
  try {
    attestation = proto::attestation::decode_attestation_specification(bytes);
  } catch (const proto::DecodeError& e) {
    throw CompileError("Failed to decode attestation spec '" + specification.id +
                       "': " + e.display());
  }
  elements.push_back(dr::ConfigurationElement{.id = specification.id,
                                              .element = std::move(attestation)});
  // Assignment overwrites: if a specification id repeats, the later protocol wins while both
  // elements stay in the list.
  protocols[specification.id] = specification.worker_protocol;
}

// The basic permissions come first, then those of each entry in order. Nothing removes duplicates:
// an owner who is also analyst of the same node gets its compute permissions twice.
void add_participant_permission_configuration_elements(
    const Participant& participant, std::vector<dr::Permission> basic_permissions,
    Elements& elements, const NodeMap& nodes) {
  std::vector<dr::Permission> permissions = std::move(basic_permissions);
  // Executing a node and retrieving its result are separate grants, so both are given on the same
  // id. That id comes from the permissions lookup, a different function from the one
  // resolve_dependency uses.
  auto grant_compute = [&](const Node& node) {
    const std::string id = get_enclave_dependency_node_id_from_node_permissions(node);
    permissions.push_back({dr::ExecuteComputePermission{.compute_node_id = id}});
    permissions.push_back({dr::RetrieveComputeResultPermission{.compute_node_id = id}});
  };
  for (const auto& entry : participant.permissions) {
    if (const auto* owner = std::get_if<DataOwnerPermission>(&entry.value)) {
      const auto it = nodes.find(owner->node_id);
      // An unknown id and a node that is not a leaf both become null here, and so share one error
      // message.
      const LeafNode* leaf =
          it == nodes.end() ? nullptr : std::get_if<LeafNode>(&it->second.kind.value);
      if (leaf == nullptr) throw CompileError("No node found for '" + owner->node_id + "'");
      // A table's data goes into a separate leaf element, so owning table "t1" grants access to
      // "t1_leaf", while any other leaf "f1" is granted as "f1" itself.
      const bool is_table = std::holds_alternative<TableLeafNode>(leaf->kind.value);
      permissions.push_back(
          {dr::LeafCrudPermission{.leaf_node_id = it->second.id + (is_table ? "_leaf" : "")}});
      grant_compute(it->second);
    } else if (const auto* analyst = std::get_if<AnalystPermission>(&entry.value)) {
      grant_compute(find_node(nodes, analyst->node_id));
    } else {
      // Reached by every permission that is neither data owner nor analyst; a new kind needs its
      // own branch above, or it would grant status updates.
      permissions.push_back({dr::UpdateDataRoomStatusPermission{}});
    }
  }
  // The method id must equal the id that make_authentication_element gives its element.
  elements.push_back(dr::ConfigurationElement{
      .id = "participant_" + participant.user,
      .element = dr::UserPermission{.email = participant.user,
                                    .permissions = std::move(permissions),
                                    .authentication_method_id = "authentication_method"}});
}

std::uint32_t resolve_specification(const WorkerProtocols& protocols, const std::string& id) {
  const auto it = protocols.find(id);
  if (it == protocols.end()) throw CompileError("No enclave specification found for '" + id + "'");
  return it->second;
}

// The reference points into the map, so it must not outlive the map or the entry.
const Node& find_node(const NodeMap& nodes, const std::string& id) {
  const auto it = nodes.find(id);
  if (it == nodes.end()) throw CompileError("No node found for '" + id + "'");
  return it->second;
}

std::string resolve_dependency(const NodeMap& nodes, const std::string& id) {
  return get_enclave_dependency_node_id_from_node(find_node(nodes, id));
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
  // Looked up before specification_id is moved into the element below.
  const std::uint32_t protocol = resolve_specification(protocols, element.specification_id);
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

// The content travels inside the worker configuration itself, which is why the node has no
// dependencies.
dr::ConfigurationElement make_static_content_element(std::string id, std::string node_name,
                                                     proto::Bytes content,
                                                     const std::string& specification_id,
                                                     const WorkerProtocols& protocols) {
  const container::StaticContentConfiguration configuration{
      .kind = container::StaticContent{.content = std::move(content)}};
  return make_worker_element(
      WorkerElement{.id = std::move(id),
                    .node_name = std::move(node_name),
                    .config = container::encode_static_content_worker_configuration(configuration),
                    .dependencies = {},
                    .output_format = dr::ComputeNodeFormat::Raw,
                    .specification_id = specification_id},
      protocols);
}

// Mount points pass through as given; checking their paths with check_mount_path is up to the
// caller.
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

// Components are compared whole, so "a/../b" is refused but "..a" is accepted. Empty components,
// as in "a//b" or "a/", also pass.
void check_mount_path(std::string_view path, std::string_view node_id, std::string_view what) {
  // Throws on every call, so each check below can rely on the earlier ones having held.
  auto refuse = [&](std::string_view rule) {
    throw CompileError("Node '" + std::string(node_id) + "': " + std::string(what) + " '" +
                       std::string(path) + "' cannot be mounted under /input: " +
                       std::string(rule));
  };
  // Must precede the front() call below, which is undefined on an empty view.
  if (path.empty()) refuse("it is empty");
  if (path.find('\0') != std::string_view::npos) refuse("it contains a NUL byte");
  if (path.front() == '/') refuse("it starts with '/'");
  std::size_t start = 0;
  // With "a/b" the components are [0,1) and [2,3); the last search finds no slash, end is clamped
  // to 3, and start becomes 4, which ends the loop.
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view component = path.substr(start, end - start);
    if (component == "." || component == "..") refuse("it has a '.' or '..' component");
    start = end + 1;
  }
}

}  // namespace tzr::data_science::shared
