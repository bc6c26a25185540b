#pragma once
// Elements written into a DataRoomWriter straight from their parts, for room
// compilers that write as they build. Each gives exactly the bytes of the
// element value that the same compiler builds without a writer, minus the
// value itself: no configuration buffer holding another copy of a shipped
// text, no permission list copied per member.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tzr/elements/elements.hpp"
#include "tzr/proto/data_room/room_writer.hpp"

namespace tzr::elements {

// An element list that a room writer writes out as it is built, open on this
// thread for the time of the compile that writes it. The elements added are
// written out by `write_out` (the compile calls it after each node and
// participant) and their contents dropped, their ids kept: builders look
// back at earlier elements by id. Builders that can write an element from
// its parts (the add_* functions below) ask `of(elements)` whether the list
// they add to is being written; a list nobody writes gets element values,
// as the value form of a room (and every commit) needs.
class WrittenElements {
 public:
  WrittenElements(Elements& elements, proto::data_room::DataRoomWriter& writer) noexcept;
  ~WrittenElements();
  WrittenElements(const WrittenElements&) = delete;
  WrittenElements& operator=(const WrittenElements&) = delete;

  // The writer open on `elements` on this thread, or nullptr.
  static WrittenElements* of(const Elements& elements) noexcept;

  void write_out();
  // An element written from its parts: the elements added before it go out
  // first, then `write(writer, id)` writes it, and the list keeps its id.
  template <class Write>
  void write_in_place(std::string id, Write&& write) {
    write_out();
    write(writer_, std::as_const(id));
    elements_.push_back(proto::data_room::ConfigurationElement{.id = std::move(id), .element = {}});
    ++written_;
  }

 private:
  Elements& elements_;
  proto::data_room::DataRoomWriter& writer_;
  std::size_t written_ = 0;
  WrittenElements* previous_;
};

// The element make_static_content_element gives, added to `elements`:
// written straight from `content` into the room when the list is being
// written (one copy of the content, into the output), else as a value.
// Refuses an unknown specification the same way, before anything is added.
void add_static_content_element(Elements& elements, std::string id, std::string node_name,
                                std::string_view content, const std::string& specification_id,
                                const WorkerProtocols& protocols);
void add_static_content_element(Elements& elements, std::string id, std::string node_name,
                                std::span<const std::uint8_t> content,
                                const std::string& specification_id,
                                const WorkerProtocols& protocols);
// The same with the protocol already resolved.
void add_static_content_element(Elements& elements, std::string id, std::string node_name,
                                std::string_view content, std::uint32_t protocol,
                                const std::string& specification_id);
// The element make_leaf_element gives, the same way.
void add_leaf_element(Elements& elements, std::string id, std::string node_name, bool is_required);
// The element make_worker_element gives, the same way: written from its
// parts, with no element value built, encoded and freed.
void add_worker_element(Elements& elements, WorkerElement element,
                        const WorkerProtocols& protocols);
void add_worker_element(Elements& elements, WorkerElement element, std::uint32_t protocol);

// What a container's image holds beside its command and mounts (it always
// writes to "/output"): the log switches, the memory settings, and network
// access to anywhere when asked.
struct ContainerSettings {
  bool logs_on_error = false;
  bool logs_on_success = false;
  std::optional<std::uint64_t> minimum_container_memory_size{};
  std::optional<float> extra_chunk_cache_size_to_available_memory_ratio{};
  bool unrestricted_network = false;
};

// A container branch (output format Zip): the element make_worker_element
// gives for the configuration make_container_configuration builds from
// `command`, `mounts` and `settings`. Written from those parts when the list
// is being written, with no configuration value or buffer built first.
void add_container_element(Elements& elements, std::string id, std::string node_name,
                           std::span<const std::string> command,
                           std::span<const proto::workers::container::MountPoint> mounts,
                           std::vector<std::string> dependencies,
                           const ContainerSettings& settings, std::uint32_t protocol,
                           const std::string& specification_id);
// The same, resolving the specification's protocol first.
void add_container_element(Elements& elements, std::string id, std::string node_name,
                           std::span<const std::string> command,
                           std::span<const proto::workers::container::MountPoint> mounts,
                           std::vector<std::string> dependencies,
                           const ContainerSettings& settings, const std::string& specification_id,
                           const WorkerProtocols& protocols);

// A branch node in the driver enclave that publishes `content` unchanged
// (run scripts, script packages, configuration files): the element
// {id, ComputeNode{node_name = id, branch{static content, no dependencies,
// Raw, protocol, attestation_id}}}. The text is copied once, into the room.
// A branch node from its parts: {id, ComputeNode{node_name, branch{config,
// dependencies, output_format, protocol, attestation_id}}}, `config` being
// the worker configuration already encoded with its length.
void write_branch_node(proto::data_room::DataRoomWriter& writer, std::string_view id,
                       std::string_view node_name, std::span<const std::uint8_t> config,
                       std::span<const std::string> dependencies,
                       proto::data_room::ComputeNodeFormat output_format, std::uint32_t protocol,
                       std::string_view attestation_id);

// The same with a node name of its own.
void write_static_content_node(proto::data_room::DataRoomWriter& writer, std::string_view id,
                               std::string_view node_name, std::string_view content,
                               std::uint32_t protocol, std::string_view attestation_id);
void write_static_text_node(proto::data_room::DataRoomWriter& writer, std::string_view id,
                            std::string_view content, std::uint32_t protocol,
                            std::string_view attestation_id);

// A member's permissions encoded as they are granted, each an occurrence of
// UserPermission.permissions (key and length included): what
// write_user_permission writes a member's element around.
class EncodedGrants {
 public:
  // The choices of Permission given by their tag: those that name a node by
  // their one text field, and one without fields.
  enum class Kind : std::uint32_t {
    ExecuteCompute = 1,
    LeafCrud = 2,
    UpdateDataRoomStatus = 6,  // names no node
    RetrieveComputeResult = 12,
  };
  void reserve(std::size_t size) { bytes_.reserve(size); }
  void add(Kind kind, std::string_view node_id);
  void add(const proto::data_room::Permission& permission);
  std::span<const std::uint8_t> bytes() const noexcept { return bytes_; }

 private:
  proto::Bytes bytes_;
};

// A member's element {id_prefix + id_rest, UserPermission{email, permissions,
// authentication_method_id}} around `grants`: the member's permissions
// already encoded, each an occurrence of UserPermission.permissions with its
// key and length. The id comes in two parts because members are named by a
// role prefix and their address, which need not be joined first.
void write_user_permission(proto::data_room::DataRoomWriter& writer, std::string_view id_prefix,
                           std::string_view id_rest, std::string_view email,
                           std::span<const std::uint8_t> grants,
                           std::string_view authentication_method_id);

}  // namespace tzr::elements
