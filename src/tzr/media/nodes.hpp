#pragma once
// Node builders that several media compilers share (media insights v5 and
// lookalike compute v1 and v3): the Python containers that run the room's
// scripts, the dataset leaves, the ingestion nodes, the ingestion report copy,
// the enclaves' attestation elements and the authentication method. Each
// appends to the state's element list and nothing else.

#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tzr/media/compiler_state.hpp"
#include "tzr/proto/data_room/compute_node.hpp"
#include "tzr/proto/workers/container.hpp"

namespace tzr::media {

using proto::workers::container::MountPoint;

// Mounts of the room's containers: a node's output under the node's own id,
// the script package and the script configuration every script reads.
inline MountPoint mount_node(std::string id) { return {.path = id, .dependency = std::move(id)}; }
inline MountPoint package_mount() {
  return {.path = "vx_media_dcr.tar.gz", .dependency = "vx_media_dcr"};
}
inline MountPoint configuration_mount() {
  return {.path = "lm_dcr_config.json", .dependency = "lm_dcr_config.json"};
}

// The same mounts as views, for builders that write their containers from
// their parts: a mount of the room names nodes and paths that outlive the
// compile (literals, ids the builder holds), so nothing needs owning them.
struct MountView {
  std::string_view path;
  std::string_view dependency;
};
constexpr MountView node_mount(std::string_view id) { return {.path = id, .dependency = id}; }
inline constexpr MountView kPackageMount{.path = "vx_media_dcr.tar.gz",
                                         .dependency = "vx_media_dcr"};
inline constexpr MountView kConfigurationMount{.path = "lm_dcr_config.json",
                                               .dependency = "lm_dcr_config.json"};

// A container's mounts as views, held in place: the longest list a room
// builds has ten. Adding beyond the capacity is a fault of the builder.
class MountViews {
 public:
  static constexpr std::size_t kCapacity = 12;
  MountViews() = default;
  MountViews(std::initializer_list<MountView> mounts) {
    for (const MountView& mount : mounts) push_back(mount);
  }
  void push_back(MountView mount) {
    if (size_ == kCapacity) full();
    items_[size_++] = mount;
  }
  std::span<const MountView> view() const { return {items_.data(), size_}; }

 private:
  [[noreturn]] static void full();
  // Only the first size_ are ever read: left unset, not cleared.
  std::array<MountView, kCapacity> items_;
  std::size_t size_ = 0;
};

// A mount list with each mount moved in: a braced list would copy every
// path and dependency once more. Room is kept for the two optional mounts
// that some builders append afterwards.
template <class... Mounts>
std::vector<MountPoint> mount_list(Mounts&&... mounts) {
  std::vector<MountPoint> list;
  list.reserve(sizeof...(Mounts) + 2);
  (list.push_back(std::forward<Mounts>(mounts)), ...);
  return list;
}

// One container node run by the Python enclave as "python3" <script_path>.
struct ContainerNode {
  std::vector<MountPoint> mount_points{};
  std::vector<std::string> extra_dependencies{};  // beyond the mounted nodes
  std::string name{};                             // node name and element id
  std::string script_path{};
  std::optional<proto::data_room::WindowRateLimitingConfig> rate_limiting{};
  // False asks the platform for extra container memory and chunk cache.
  bool standard_memory = true;
  // Keep the container's log on failure and on success.
  bool enable_logs = false;
};

// With a writer, the node is written straight into the room from its parts.
void add_container_node(CompilerState& state, ContainerNode node);

// A container node given as views of its parts: with a writer nothing of it
// is copied but its id (which the element list keeps); without one, the
// ContainerNode value above is built from them. The dependencies are the
// mounted nodes, then `extra_dependencies`.
struct ContainerParts {
  std::string_view name;  // node name and element id
  std::string_view script_path;
  std::span<const MountView> mounts;
  std::span<const std::string_view> extra_dependencies{};
  std::optional<proto::data_room::WindowRateLimitingConfig> rate_limiting{};
  bool standard_memory = true;
  bool enable_logs = false;
};
void add_container_node(CompilerState& state, const ContainerParts& node);
// For a state with a writer: a Python container that mounts `upstream`'s
// output as "upstream", runs `command` and keeps its logs (debug companions,
// report copies), written straight into the room.
void write_upstream_copy_node(CompilerState& state, std::string id,
                              std::span<const std::string_view> command,
                              std::string_view upstream);

// A static node serving text: a run script, an embedded asset, a file.
void add_static_text_node(CompilerState& state, std::string id, std::string_view content);

// What a compiler decides for every Python container it builds.
struct ContainerSettings {
  bool standard_memory = true;  // see ContainerNode
  bool enable_logs = false;
};

// The ingestion of one dataset: its script as the static node N + "_script",
// then the container N. A validated dataset is mounted from its validation
// node's output and also waits for the validation check.
void add_ingestion_node(CompilerState& state, std::string_view name, std::string_view script,
                        std::string_view dataset, bool validated, ContainerSettings settings);
// "ingest_matching": the matching dataset joined with the ingested audiences.
void add_ingest_matching_node(CompilerState& state, std::string_view script,
                              ContainerSettings settings);
// "ingest_audiences_report": copies the audiences' ingestion report; it
// always keeps its logs.
void add_report_node(CompilerState& state);

// A dataset leaf, rate limited when a window is given.
void add_dataset_leaf(CompilerState& state, std::string id, bool is_required,
                      std::optional<proto::data_room::WindowRateLimitingConfig> rate_limiting);
// A required parameter node, filled by the caller of each run.
void add_parameter_node(CompilerState& state, std::string id);
// The attestation element of one enclave. Throws CompileError.
void add_attestation_specification(CompilerState& state,
                                   const EnclaveSpecificationV0& specification,
                                   const std::string& element_id);
// "authentication_method": the room's PKI root certificate.
void add_authentication_method(CompilerState& state, std::string_view root_certificate_pem);

}  // namespace tzr::media
