#include "tzr/elements/written.hpp"

#include "tzr/proto/wire.hpp"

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

void write_static_text_node(proto::data_room::DataRoomWriter& writer, std::string_view id,
                            std::string_view content, std::uint32_t protocol,
                            std::string_view attestation_id) {
  // The branch's configuration is the worker configuration with its length
  // in front; the worker configuration holds the static content (tag 2),
  // whose one field is written only when the content is not empty.
  const std::size_t inner = optional_field(content.size());
  const std::size_t config_body = field(inner);
  const std::size_t config = varint_size(config_body) + config_body;
  const std::size_t protocol_body = protocol == 0 ? 0 : 1 + varint_size(protocol);
  const std::size_t branch =
      field(config) + field(protocol_body) + optional_field(attestation_id.size());
  const std::size_t name = optional_field(id.size());
  const std::size_t node = name + field(branch);
  const std::size_t element = name + field(node);
  writer.append_in_place(element, [&](proto::Writer& w) {
    optional_text(w, 1, id);              // ConfigurationElement.id
    w.key(2, WireType::LengthDelimited);  // ConfigurationElement.computeNode
    w.varint(node);
    optional_text(w, 1, id);              // ComputeNode.nodeName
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
