#include "tzr/elements/written.hpp"

#include <utility>

#include "tzr/proto/wire.hpp"
#include "tzr/proto/workers/static_content.hpp"

namespace tzr::elements {
namespace {

using proto::varint_size;
using proto::WireType;

// A length-delimited field of tag 1 to 15 holding n bytes.
constexpr std::size_t field(std::size_t n) { return 1 + varint_size(n) + n; }
// The same, left out when empty (proto3 strings and bytes).
constexpr std::size_t optional_field(std::size_t n) { return n == 0 ? 0 : field(n); }

void text(proto::Writer& w, std::uint32_t tag, std::string_view value) {
  w.key(tag, WireType::LengthDelimited);
  w.varint(value.size());
  w.raw(value.data(), value.size());
}

void optional_text(proto::Writer& w, std::uint32_t tag, std::string_view value) {
  if (!value.empty()) text(w, tag, value);
}

}  // namespace

namespace {
thread_local WrittenElements* open_list = nullptr;
}  // namespace

WrittenElements::WrittenElements(Elements& elements,
                                 proto::data_room::DataRoomWriter& writer) noexcept
    : elements_(elements), writer_(writer), written_(elements.size()), previous_(open_list) {
  open_list = this;
}

WrittenElements::~WrittenElements() { open_list = previous_; }

WrittenElements* WrittenElements::of(const Elements& elements) noexcept {
  for (WrittenElements* list = open_list; list != nullptr; list = list->previous_) {
    if (&list->elements_ == &elements) return list;
  }
  return nullptr;
}

void WrittenElements::write_out() {
  for (; written_ < elements_.size(); ++written_) {
    writer_.append(elements_[written_]);
    elements_[written_].element = {};
  }
}

void add_static_content_element(Elements& elements, std::string id, std::string node_name,
                                std::string_view content, std::uint32_t protocol,
                                const std::string& specification_id) {
  if (WrittenElements* written = WrittenElements::of(elements)) {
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
  const std::uint32_t protocol = resolve_specification(protocols, specification_id);
  add_static_content_element(elements, std::move(id), std::move(node_name), content, protocol,
                             specification_id);
}

void add_static_content_element(Elements& elements, std::string id, std::string node_name,
                                std::span<const std::uint8_t> content,
                                const std::string& specification_id,
                                const WorkerProtocols& protocols) {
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
    // {id, ComputeNode{node_name, leaf{is_required}}}; false is not written.
    const std::size_t leaf = is_required ? 2 : 0;
    const std::size_t node = optional_field(node_name.size()) + field(leaf);
    const std::size_t element = optional_field(element_id.size()) + field(node);
    writer.append_in_place(element, [&](proto::Writer& w) {
      optional_text(w, 1, element_id);      // ConfigurationElement.id
      w.key(2, WireType::LengthDelimited);  // ConfigurationElement.computeNode
      w.varint(node);
      optional_text(w, 1, node_name);       // ComputeNode.nodeName
      w.key(2, WireType::LengthDelimited);  // ComputeNode.leaf
      w.varint(leaf);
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
  written->write_in_place(std::move(element.id), [&](proto::data_room::DataRoomWriter& writer,
                                                     const std::string& id) {
    write_branch_node(writer, id, element.node_name, element.config, element.dependencies,
                      element.output_format, protocol, element.specification_id);
  });
}

void add_worker_element(Elements& elements, WorkerElement element,
                        const WorkerProtocols& protocols) {
  const std::uint32_t protocol = resolve_specification(protocols, element.specification_id);
  add_worker_element(elements, std::move(element), protocol);
}

void write_branch_node(proto::data_room::DataRoomWriter& writer, std::string_view id,
                       std::string_view node_name, std::span<const std::uint8_t> config,
                       std::span<const std::string> dependencies,
                       proto::data_room::ComputeNodeFormat output_format, std::uint32_t protocol,
                       std::string_view attestation_id) {
  // An enumeration is a signed number: a negative one takes ten bytes.
  const auto format = static_cast<std::uint64_t>(
      static_cast<std::int64_t>(static_cast<std::int32_t>(output_format)));
  const std::size_t protocol_body = protocol == 0 ? 0 : 1 + varint_size(protocol);
  std::size_t branch = optional_field(config.size()) + field(protocol_body) +
                       optional_field(attestation_id.size());
  for (const auto& dependency : dependencies) branch += field(dependency.size());
  if (format != 0) branch += 1 + varint_size(format);
  const std::size_t node = optional_field(node_name.size()) + field(branch);
  const std::size_t element = optional_field(id.size()) + field(node);
  writer.append_in_place(element, [&](proto::Writer& w) {
    optional_text(w, 1, id);              // ConfigurationElement.id
    w.key(2, WireType::LengthDelimited);  // ConfigurationElement.computeNode
    w.varint(node);
    optional_text(w, 1, node_name);       // ComputeNode.nodeName
    w.key(3, WireType::LengthDelimited);  // ComputeNode.branch
    w.varint(branch);
    if (!config.empty()) {
      w.key(1, WireType::LengthDelimited);  // ComputeNodeBranch.config
      w.varint(config.size());
      w.raw(config.data(), config.size());
    }
    for (const auto& dependency : dependencies) text(w, 2, dependency);
    if (format != 0) {
      w.key(3, WireType::Varint);  // ComputeNodeBranch.outputFormat
      w.varint(format);
    }
    w.key(4, WireType::LengthDelimited);  // ComputeNodeBranch.protocol
    w.varint(protocol_body);
    if (protocol != 0) {
      w.key(1, WireType::Varint);
      w.varint(protocol);
    }
    optional_text(w, 5, attestation_id);  // ComputeNodeBranch.attestationSpecificationId
  });
}

void write_static_text_node(proto::data_room::DataRoomWriter& writer, std::string_view id,
                            std::string_view content, std::uint32_t protocol,
                            std::string_view attestation_id) {
  write_static_content_node(writer, id, id, content, protocol, attestation_id);
}

void write_static_content_node(proto::data_room::DataRoomWriter& writer, std::string_view id,
                               std::string_view node_name, std::string_view content,
                               std::uint32_t protocol, std::string_view attestation_id) {
  // The branch's configuration is the worker configuration with its length
  // in front; the worker configuration holds the static content (tag 2),
  // whose one field is written only when the content is not empty.
  const std::size_t inner = optional_field(content.size());
  const std::size_t config_body = field(inner);
  const std::size_t config = varint_size(config_body) + config_body;
  const std::size_t protocol_body = protocol == 0 ? 0 : 1 + varint_size(protocol);
  const std::size_t branch =
      field(config) + field(protocol_body) + optional_field(attestation_id.size());
  const std::size_t node = optional_field(node_name.size()) + field(branch);
  const std::size_t element = optional_field(id.size()) + field(node);
  writer.append_in_place(element, [&](proto::Writer& w) {
    optional_text(w, 1, id);              // ConfigurationElement.id
    w.key(2, WireType::LengthDelimited);  // ConfigurationElement.computeNode
    w.varint(node);
    optional_text(w, 1, node_name);       // ComputeNode.nodeName
    w.key(3, WireType::LengthDelimited);  // ComputeNode.branch
    w.varint(branch);
    w.key(1, WireType::LengthDelimited);  // ComputeNodeBranch.config
    w.varint(config);
    w.varint(config_body);
    w.key(2, WireType::LengthDelimited);  // the static content
    w.varint(inner);
    optional_text(w, 1, content);
    // No dependencies; the Raw output format is the default, not written.
    w.key(4, WireType::LengthDelimited);  // ComputeNodeBranch.protocol
    w.varint(protocol_body);
    if (protocol != 0) {
      w.key(1, WireType::Varint);
      w.varint(protocol);
    }
    optional_text(w, 5, attestation_id);  // ComputeNodeBranch.attestationSpecificationId
  });
}

void write_user_permission(proto::data_room::DataRoomWriter& writer, std::string_view id_prefix,
                           std::string_view id_rest, std::string_view email,
                           std::span<const std::uint8_t> grants,
                           std::string_view authentication_method_id) {
  const std::size_t id = id_prefix.size() + id_rest.size();
  const std::size_t user = optional_field(email.size()) + grants.size() +
                           optional_field(authentication_method_id.size());
  const std::size_t element = optional_field(id) + field(user);
  writer.append_in_place(element, [&](proto::Writer& w) {
    if (id != 0) {                        // ConfigurationElement.id
      w.key(1, WireType::LengthDelimited);
      w.varint(id);
      w.raw(id_prefix.data(), id_prefix.size());
      w.raw(id_rest.data(), id_rest.size());
    }
    w.key(4, WireType::LengthDelimited);  // ConfigurationElement.userPermission
    w.varint(user);
    optional_text(w, 1, email);           // UserPermission.email
    w.raw(grants.data(), grants.size());  // UserPermission.permissions, keys included
    optional_text(w, 3, authentication_method_id);
  });
}

}  // namespace tzr::elements
