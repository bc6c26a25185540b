/*
 * Adds configuration elements to a room in one of two ways: as objects pushed onto the caller's
 * list, or as encoded bytes written straight through a DataRoomWriter. Each add function asks
 * WrittenElements::of whether the list it was given is open for writing on this thread, and that
 * answer picks the way. The direct way first computes the sizes of nested messages from the inside
 * out, then writes keys, lengths and contents in one pass, so size arithmetic and writing code
 * must change together. The write functions can also be called directly with a writer, and
 * EncodedGrants prepares the permission bytes that write_user_permission copies in.
 */
#include "tzr/elements/written.hpp"

#include <bit>
#include <type_traits>
#include <utility>
#include <variant>

#include "tzr/proto/wire.hpp"
#include "tzr/proto/workers/static_content.hpp"

namespace tzr::elements {
namespace {

using proto::optional_small_field_size;
using proto::small_field_size;
using proto::write_optional_text_field;
using proto::write_text_field;
using proto::varint_size;
using proto::WireType;

// The element {id, ComputeNode{node_name, <kind>}}, the node's one kind
// (ComputeNode field `kind_tag`) being `body` bytes that `write_body` writes.
// Leaves and every branch shape share this head.
template <class WriteBody>
void write_compute_node(proto::data_room::DataRoomWriter& writer, std::string_view id,
                        std::string_view node_name, std::uint32_t kind_tag, std::size_t body,
                        WriteBody&& write_body) {
  // Sizes are built from the innermost message outwards, because each length stands in front of
  // its content. With id "a", node name "b" and a body of 2 bytes, node is 3 + 4 = 7 and element
  // is 3 + 9 = 12.
  const std::size_t node = optional_small_field_size(node_name.size()) + small_field_size(body);
  const std::size_t element = optional_small_field_size(id.size()) + small_field_size(node);
  // The size is handed over before any byte is written, so the lambda has to produce exactly
  // `element` bytes, in the same cases as the sums above.
  writer.append_in_place(element, [&](proto::Writer& w) {
    write_optional_text_field(w, 1, id);              // ConfigurationElement.id
    w.key(2, WireType::LengthDelimited);  // ConfigurationElement.computeNode
    w.varint(node);
    write_optional_text_field(w, 1, node_name);       // ComputeNode.nodeName
    // The kind field is written even when body is 0: its presence alone tells which kind of node
    // this is.
    w.key(kind_tag, WireType::LengthDelimited);
    w.varint(body);
    write_body(w);
  });
}

// A branch element (ComputeNode.branch, field 3){config, dependencies,
// output_format, protocol, attestation_id} around a configuration of
// `config` bytes (its length prefix included) that `write_config` writes.
// Every branch shape below is this element with its own configuration.
template <class WriteConfig>
void write_branch(proto::data_room::DataRoomWriter& writer, std::string_view id,
                  std::string_view node_name, std::size_t config, WriteConfig&& write_config,
                  std::span<const std::string> dependencies,
                  proto::data_room::ComputeNodeFormat output_format, std::uint32_t protocol,
                  std::string_view attestation_id) {
  // An enumeration is a signed number: a negative one takes ten bytes.
  const auto format = static_cast<std::uint64_t>(
      static_cast<std::int64_t>(static_cast<std::int32_t>(output_format)));
  // Protocol 0 is left out of its message, giving an empty body; protocol 1 takes a key byte and a
  // value byte, so 2.
  const std::size_t protocol_body = protocol == 0 ? 0 : 1 + varint_size(protocol);
  std::size_t branch =
      optional_small_field_size(config) + small_field_size(protocol_body) + optional_small_field_size(attestation_id.size());
  // Dependencies are a repeated field, so even an empty name is counted and written; dropping it
  // would change the number of entries.
  for (const auto& dependency : dependencies) branch += small_field_size(dependency.size());
  if (format != 0) branch += 1 + varint_size(format);
  write_compute_node(writer, id, node_name, 3, branch, [&](proto::Writer& w) {
    // With a size of 0 the field is omitted and write_config is not called. Otherwise write_config
    // must write exactly `config` bytes.
    if (config != 0) {
      w.key(1, WireType::LengthDelimited);  // ComputeNodeBranch.config
      w.varint(config);
      write_config(w);
    }
    for (const auto& dependency : dependencies) write_text_field(w, 2, dependency);
    if (format != 0) {
      w.key(3, WireType::Varint);  // ComputeNodeBranch.outputFormat
      w.varint(format);
    }
    // The protocol message is written even for protocol 0, then as a key and a zero length. The
    // size above counts it with small_field_size, not the optional form, for that reason.
    w.key(4, WireType::LengthDelimited);  // ComputeNodeBranch.protocol
    w.varint(protocol_body);
    if (protocol != 0) {
      w.key(1, WireType::Varint);
      w.varint(protocol);
    }
    write_optional_text_field(w, 5, attestation_id);  // ComputeNodeBranch.attestationSpecificationId
  });
}

// StaticImage field 8 holding NetworkAccess{unrestricted (1): empty}.
constexpr std::size_t kUnrestrictedNetwork = 4;

// A container's branch element written from its parts; the bytes of
// make_worker_element over encode_container_worker_configuration of the
// configuration container_value gives.
void write_container_node(proto::data_room::DataRoomWriter& writer, std::string_view id,
                          std::string_view node_name, std::span<const std::string> command,
                          std::span<const proto::workers::container::MountPoint> mounts,
                          std::span<const std::string> dependencies,
                          const ContainerSettings& settings, std::uint32_t protocol,
                          std::string_view attestation_id) {
  constexpr std::string_view output_path = "/output";
  // Used for the size sum and again when the mount is written, so the two cannot disagree. An
  // empty path or dependency takes no bytes, but the mount itself still takes its key and length.
  const auto mount_body = [](const proto::workers::container::MountPoint& m) {
    return optional_small_field_size(m.path.size()) + optional_small_field_size(m.dependency.size());
  };
  // StaticImage: command (1), mounts (2), output path (3), the log flags
  // (4, 5), memory (6), chunk-cache ratio (7), network access (8); set
  // optionals are written whatever their value.
  std::size_t image = small_field_size(output_path.size());
  // Empty arguments count too: each one holds a position in the command line.
  for (const auto& part : command) image += small_field_size(part.size());
  for (const auto& m : mounts) image += small_field_size(mount_body(m));
  // A log flag takes a key byte and the value 1; a false flag is left out.
  if (settings.logs_on_error) image += 2;
  if (settings.logs_on_success) image += 2;
  // The test is whether the optional is set, not whether it is nonzero: a memory size set to 0
  // still takes 2 bytes.
  if (settings.minimum_container_memory_size) {
    image += 1 + varint_size(*settings.minimum_container_memory_size);
  }
  // One key byte and the four bytes of a 32-bit float.
  if (settings.extra_chunk_cache_size_to_available_memory_ratio) image += 1 + 4;
  if (settings.unrestricted_network) image += kUnrestrictedNetwork;
  // ContainerWorkerConfiguration{static_image}, framed by its length.
  const std::size_t configuration = small_field_size(image);
  // The configuration carries its own length prefix inside the branch's config field. For the
  // command {"a"} without mounts or settings, image is 9 + 3 = 12, configuration 14 and config 15.
  const std::size_t config = varint_size(configuration) + configuration;
  write_branch(
      writer, id, node_name, config,
      [&](proto::Writer& w) {
        // This length belongs to the framed configuration and follows directly on the length of
        // the config field that write_branch has just written; both are needed.
        w.varint(configuration);
        w.key(1, WireType::LengthDelimited);  // ContainerWorkerConfiguration.staticImage
        w.varint(image);
        for (const auto& part : command) write_text_field(w, 1, part);
        for (const auto& m : mounts) {
          w.key(2, WireType::LengthDelimited);
          w.varint(mount_body(m));
          write_optional_text_field(w, 1, m.path);
          write_optional_text_field(w, 2, m.dependency);
        }
        write_text_field(w, 3, output_path);
        if (settings.logs_on_error) {
          w.key(4, WireType::Varint);
          w.varint(1);
        }
        if (settings.logs_on_success) {
          w.key(5, WireType::Varint);
          w.varint(1);
        }
        if (settings.minimum_container_memory_size) {
          w.key(6, WireType::Varint);
          w.varint(*settings.minimum_container_memory_size);
        }
        if (settings.extra_chunk_cache_size_to_available_memory_ratio) {
          w.key(7, WireType::ThirtyTwoBit);
          // The float's bit pattern is written unchanged; a numeric conversion to an integer would
          // lose the fraction.
          w.fixed32(
              std::bit_cast<std::uint32_t>(*settings.extra_chunk_cache_size_to_available_memory_ratio));
        }
        if (settings.unrestricted_network) {
          w.key(8, WireType::LengthDelimited);  // StaticImage.networkAccess
          // The length 2 covers the key and zero length of the empty unrestricted message; with
          // this field's own key and length that makes the 4 bytes of kUnrestrictedNetwork.
          w.varint(2);
          w.key(1, WireType::LengthDelimited);  // NetworkAccess.unrestricted, empty
          w.varint(0);
        }
      },
      dependencies, proto::data_room::ComputeNodeFormat::Zip, protocol, attestation_id);
}

// Builds the same configuration as an object, for lists that are not being written directly. A
// setting added here must also be added to write_container_node, in both its size and its output,
// or the two ways give different bytes.
proto::workers::container::ContainerWorkerConfiguration container_value(
    std::span<const std::string> command,
    std::span<const proto::workers::container::MountPoint> mounts,
    const ContainerSettings& settings) {
  namespace container = proto::workers::container;
  auto configuration = make_container_configuration(
      std::vector<std::string>(command.begin(), command.end()),
      std::vector<container::MountPoint>(mounts.begin(), mounts.end()), settings.logs_on_error,
      settings.logs_on_success);
  // Relies on make_container_configuration having filled static_image. That function leaves memory
  // size, cache ratio and network access unset, so they are set here from the settings.
  auto& image = *configuration.static_image;
  image.minimum_container_memory_size = settings.minimum_container_memory_size;
  image.extra_chunk_cache_size_to_available_memory_ratio =
      settings.extra_chunk_cache_size_to_available_memory_ratio;
  if (settings.unrestricted_network) {
    image.network_access = container::NetworkAccess{.policy = container::Unrestricted{}};
  }
  return configuration;
}

}  // namespace

namespace {
// Head of a per-thread chain of open WrittenElements, linked through previous_ with the innermost
// first. A list opened on one thread is not found from another.
thread_local WrittenElements* open_list = nullptr;
}  // namespace

// Opens `elements` for direct writing for the lifetime of this object. Entries already in the list
// count as written: with 3 entries present, write_out starts at index 3. The list and the writer
// are held by reference and must outlive this object.
WrittenElements::WrittenElements(Elements& elements,
                                 proto::data_room::DataRoomWriter& writer) noexcept
    : elements_(elements), writer_(writer), written_(elements.size()), previous_(open_list) {
  open_list = this;
}

// Restores the head saved at construction, so objects must be destroyed in the reverse order of
// their creation and on the same thread. Elements still pending are not written here; that takes a
// call to write_out.
WrittenElements::~WrittenElements() { open_list = previous_; }

// Finds the open entry for a list by its address, not its contents, so a copy or a moved-to list
// does not match. The search runs from the innermost entry outwards, which lets nested lists be
// open at once. Null means that the elements are to be kept as objects.
WrittenElements* WrittenElements::of(const Elements& elements) noexcept {
  for (WrittenElements* list = open_list; list != nullptr; list = list->previous_) {
    if (&list->elements_ == &elements) return list;
  }
  return nullptr;
}

// Sends the elements pushed as objects since the last call to the writer, in list order. With
// written_ at 3 and 5 entries, indices 3 and 4 are appended and written_ ends at 5; a second call
// then does nothing.
void WrittenElements::write_out() {
  for (; written_ < elements_.size(); ++written_) {
    writer_.append(elements_[written_]);
    // Drops the payload once it is encoded, while the entry stays in the list, so its size and the
    // indices of later entries do not change. The count moves on only after this, so an entry
    // whose append throws still counts as pending.
    elements_[written_].element = {};
  }
}

// The direct way writes `content` from the view without encoding it into a buffer of its own
// first. Both ways use the Raw format and no dependencies, which keeps their results alike.
void add_static_content_element(Elements& elements, std::string id, std::string node_name,
                                std::string_view content, std::uint32_t protocol,
                                const std::string& specification_id) {
  if (WrittenElements* written = WrittenElements::of(elements)) {
    // The id is moved into the call and comes back to the lambda as element_id; `id` itself must
    // not be read after this.
    written->write_in_place(std::move(id), [&](proto::data_room::DataRoomWriter& writer,
                                               const std::string& element_id) {
      write_static_content_node(writer, element_id, node_name, content, protocol,
                                specification_id);
    });
    return;
  }
  elements.push_back(make_worker_element(
      WorkerElement{.id = std::move(id),
                    .node_name = std::move(node_name),
                    .config = proto::workers::container::encode_static_content(content),
                    .dependencies = {},
                    .output_format = proto::data_room::ComputeNodeFormat::Raw,
                    .specification_id = specification_id},
      protocol));
}

void add_static_content_element(Elements& elements, std::string id, std::string node_name,
                                std::string_view content, const std::string& specification_id,
                                const WorkerProtocols& protocols) {
  // Resolved before anything is added, so an unknown specification id throws with the list
  // unchanged.
  const std::uint32_t protocol = resolve_specification(protocols, specification_id);
  add_static_content_element(elements, std::move(id), std::move(node_name), content, protocol,
                             specification_id);
}

void add_static_content_element(Elements& elements, std::string id, std::string node_name,
                                std::span<const std::uint8_t> content,
                                const std::string& specification_id,
                                const WorkerProtocols& protocols) {
  // Views the bytes as characters without copying them; the size is passed along, so zero bytes
  // inside the content are kept.
  const std::string_view view(reinterpret_cast<const char*>(content.data()), content.size());
  add_static_content_element(elements, std::move(id), std::move(node_name), view,
                             specification_id, protocols);
}

void add_leaf_element(Elements& elements, std::string id, std::string node_name,
                      bool is_required) {
  WrittenElements* written = WrittenElements::of(elements);
  if (written == nullptr) {
    elements.push_back(make_leaf_element(std::move(id), std::move(node_name), is_required));
    return;
  }
  written->write_in_place(std::move(id), [&](proto::data_room::DataRoomWriter& writer,
                                             const std::string& element_id) {
    // {id, ComputeNode{node_name, leaf (field 2){is_required}}}; false is
    // not written.
    write_compute_node(writer, element_id, node_name, 2, is_required ? 2 : 0,
                       [&](proto::Writer& w) {
                         if (is_required) {
                           w.key(1, WireType::Varint);  // ComputeNodeLeaf.isRequired
                           w.varint(1);
                         }
                       });
  });
}

void add_worker_element(Elements& elements, WorkerElement element, std::uint32_t protocol) {
  WrittenElements* written = WrittenElements::of(elements);
  if (written == nullptr) {
    elements.push_back(make_worker_element(std::move(element), protocol));
    return;
  }
  // Only the id is moved out of `element`; the lambda reads its other members in place, so they
  // must stay intact until the node is written.
  written->write_in_place(std::move(element.id), [&](proto::data_room::DataRoomWriter& writer,
                                                     const std::string& id) {
    write_branch_node(writer, id, element.node_name, element.config, element.dependencies,
                      element.output_format, protocol, element.specification_id);
  });
}

void add_worker_element(Elements& elements, WorkerElement element,
                        const WorkerProtocols& protocols) {
  // The lookup has to come before the move below, since it reads specification_id from the element
  // that is then given away.
  const std::uint32_t protocol = resolve_specification(protocols, element.specification_id);
  add_worker_element(elements, std::move(element), protocol);
}

// Takes a configuration that is already encoded, its length prefix included, and copies it
// unchanged. An empty one leaves out the config field.
void write_branch_node(proto::data_room::DataRoomWriter& writer, std::string_view id,
                       std::string_view node_name, std::span<const std::uint8_t> config,
                       std::span<const std::string> dependencies,
                       proto::data_room::ComputeNodeFormat output_format, std::uint32_t protocol,
                       std::string_view attestation_id) {
  write_branch(
      writer, id, node_name, config.size(),
      [&](proto::Writer& w) { w.raw(config.data(), config.size()); }, dependencies,
      output_format, protocol, attestation_id);
}

void write_static_text_node(proto::data_room::DataRoomWriter& writer, std::string_view id,
                            std::string_view content, std::uint32_t protocol,
                            std::string_view attestation_id) {
  // The id serves as the node name as well.
  write_static_content_node(writer, id, id, content, protocol, attestation_id);
}

void write_static_content_node(proto::data_room::DataRoomWriter& writer, std::string_view id,
                               std::string_view node_name, std::string_view content,
                               std::uint32_t protocol, std::string_view attestation_id) {
  // The branch's configuration is the worker configuration with its length
  // in front; the worker configuration holds the static content (tag 2),
  // whose one field is written only when the content is not empty. No
  // dependencies; the Raw output format is the default, not written.
  const std::size_t inner = optional_small_field_size(content.size());
  // For the content "hi", inner is 4, config_body 6 and config 7. For empty content they are 0, 2
  // and 3, so config is never 0 and the branch still gets a configuration that names static
  // content.
  const std::size_t config_body = small_field_size(inner);
  const std::size_t config = varint_size(config_body) + config_body;
  write_branch(
      writer, id, node_name, config,
      [&](proto::Writer& w) {
        w.varint(config_body);
        w.key(2, WireType::LengthDelimited);  // the static content
        w.varint(inner);
        write_optional_text_field(w, 1, content);
      },
      {}, proto::data_room::ComputeNodeFormat::Raw, protocol, attestation_id);
}

// Without an open list, the command and mounts are copied into a configuration object, which is
// then encoded, and the dependencies are moved into the element. With one, all three are read
// where they are and only bytes are produced.
void add_container_element(Elements& elements, std::string id, std::string node_name,
                           std::span<const std::string> command,
                           std::span<const proto::workers::container::MountPoint> mounts,
                           std::vector<std::string> dependencies,
                           const ContainerSettings& settings, std::uint32_t protocol,
                           const std::string& specification_id) {
  WrittenElements* written = WrittenElements::of(elements);
  if (written == nullptr) {
    elements.push_back(make_worker_element(
        WorkerElement{.id = std::move(id),
                      .node_name = std::move(node_name),
                      .config = proto::workers::container::encode_container_worker_configuration(
                          container_value(command, mounts, settings)),
                      .dependencies = std::move(dependencies),
                      .output_format = proto::data_room::ComputeNodeFormat::Zip,
                      .specification_id = specification_id},
        protocol));
    return;
  }
  written->write_in_place(std::move(id), [&](proto::data_room::DataRoomWriter& writer,
                                             const std::string& element_id) {
    write_container_node(writer, element_id, node_name, command, mounts, dependencies, settings,
                         protocol, specification_id);
  });
}

void add_container_element(Elements& elements, std::string id, std::string node_name,
                           std::span<const std::string> command,
                           std::span<const proto::workers::container::MountPoint> mounts,
                           std::vector<std::string> dependencies,
                           const ContainerSettings& settings, const std::string& specification_id,
                           const WorkerProtocols& protocols) {
  // As with static content, a failed lookup throws before the list is touched.
  const std::uint32_t protocol = resolve_specification(protocols, specification_id);
  add_container_element(elements, std::move(id), std::move(node_name), command, mounts,
                        std::move(dependencies), settings, protocol, specification_id);
}

// Appends one permission, its field key included, to bytes_, so the result can be placed as it is
// inside a UserPermission. Kind values double as field numbers and must stay below 16, because the
// size counts one byte for the key.
void EncodedGrants::add(Kind kind, std::string_view node_id) {
  // Permission{kind: {field 1 = node_id}}, the field left out when empty
  // (as it is for the choice without fields).
  const std::size_t inner = optional_small_field_size(node_id.size());
  // For kind 3 and node id "n1", inner is 4, body 6 and the whole entry 8 bytes: 12 06 1a 04 0a 02
  // 6e 31.
  const std::size_t body = small_field_size(inner);
  const std::size_t at = bytes_.size();
  bytes_.resize(at + small_field_size(body));
  // The pointer is taken after the resize, which may move the buffer; one taken earlier could
  // dangle.
  proto::Writer w{bytes_.data() + at};
  w.key(2, WireType::LengthDelimited);  // UserPermission.permissions
  w.varint(body);
  w.key(static_cast<std::uint32_t>(kind), WireType::LengthDelimited);
  w.varint(inner);
  write_optional_text_field(w, 1, node_id);
}

void EncodedGrants::add(const proto::data_room::Permission& permission) {
  // The choices of Permission are its alternatives in tag order (1 to 14),
  // each a message of one node id or of no fields at all.
  std::visit(
      [&](const auto& choice) {
        using Choice = std::decay_t<decltype(choice)>;
        // The variant index is used directly as the field number, with monostate at 0 and the
        // choices following from 1. Reordering the alternatives would silently encode a different
        // permission.
        const auto kind = static_cast<Kind>(permission.permission.index());
        if constexpr (std::is_same_v<Choice, std::monostate>) {
          // No choice made: an empty Permission.
          bytes_.push_back(0x12);  // UserPermission.permissions
          bytes_.push_back(0);
        } else if constexpr (requires { choice.compute_node_id; }) {
          add(kind, choice.compute_node_id);
        } else if constexpr (requires { choice.leaf_node_id; }) {
          add(kind, choice.leaf_node_id);
        } else {
          // A choice without fields passes an empty id, which gives inner 0, body 2 and an entry
          // of 4 bytes.
          add(kind, {});
        }
      },
      permission.permission);
}

// Writes a user permission element from its parts. The id comes in two pieces so that the caller
// need not join them; on the wire they form one string. `grants` must hold complete permission
// entries with their keys, as EncodedGrants produces them.
void write_user_permission(proto::data_room::DataRoomWriter& writer, std::string_view id_prefix,
                           std::string_view id_rest, std::string_view email,
                           std::span<const std::uint8_t> grants,
                           std::string_view authentication_method_id) {
  const std::size_t id = id_prefix.size() + id_rest.size();
  // The grants are added at their plain size, since they already contain their keys and lengths.
  const std::size_t user = optional_small_field_size(email.size()) + grants.size() +
                           optional_small_field_size(authentication_method_id.size());
  const std::size_t element = optional_small_field_size(id) + small_field_size(user);
  writer.append_in_place(element, [&](proto::Writer& w) {
    // The test is on the combined length: one empty piece is fine, and the field is left out only
    // when both are empty. Pieces of 2 and 3 bytes are written under the single length 5.
    if (id != 0) {                        // ConfigurationElement.id
      w.key(1, WireType::LengthDelimited);
      w.varint(id);
      w.raw(id_prefix.data(), id_prefix.size());
      w.raw(id_rest.data(), id_rest.size());
    }
    w.key(4, WireType::LengthDelimited);  // ConfigurationElement.userPermission
    w.varint(user);
    write_optional_text_field(w, 1, email);           // UserPermission.email
    w.raw(grants.data(), grants.size());  // UserPermission.permissions, keys included
    write_optional_text_field(w, 3, authentication_method_id);
  });
}

}  // namespace tzr::elements
