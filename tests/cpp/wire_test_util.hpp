#pragma once
// Protocol-buffer bytes written by hand, field by field, to state what a
// compiled worker configuration must hold independently of the encoders
// under test; and short views of compiled elements.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "tzr/proto/data_room/data_room.hpp"

namespace wire_test {

using Bytes = std::vector<std::uint8_t>;
namespace dr = tzr::proto::data_room;

inline void put_varint(Bytes& out, std::uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(value));
}

// Field `field` holding the length-delimited `body`.
inline Bytes msg(std::uint32_t field, const Bytes& body) {
  Bytes out;
  put_varint(out, (std::uint64_t{field} << 3) | 2);
  put_varint(out, body.size());
  out.insert(out.end(), body.begin(), body.end());
  return out;
}
inline Bytes str(std::uint32_t field, std::string_view text) {
  return msg(field, Bytes(text.begin(), text.end()));
}
inline Bytes num(std::uint32_t field, std::uint64_t value) {
  Bytes out;
  put_varint(out, std::uint64_t{field} << 3);
  put_varint(out, value);
  return out;
}
// A 32-bit float field (wire type 5).
inline Bytes f32(std::uint32_t field, std::uint32_t bits) {
  Bytes out;
  put_varint(out, (std::uint64_t{field} << 3) | 5);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
  return out;
}
inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}
// A message as a worker configuration is stored: its length, then its bytes.
inline Bytes framed(const Bytes& body) {
  Bytes out;
  put_varint(out, body.size());
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

inline const dr::ComputeNode& compute_node(const dr::ConfigurationElement& element) {
  const auto* node = std::get_if<dr::ComputeNode>(&element.element);
  if (node == nullptr) throw std::runtime_error("element " + element.id + " is no compute node");
  return *node;
}
inline const dr::ComputeNodeBranch& branch(const dr::ConfigurationElement& element) {
  const auto* branch = std::get_if<dr::ComputeNodeBranch>(&compute_node(element).node);
  if (branch == nullptr) throw std::runtime_error("element " + element.id + " is no branch");
  return *branch;
}

inline std::vector<std::string> ids(const std::vector<dr::ConfigurationElement>& elements) {
  std::vector<std::string> out;
  for (const auto& element : elements) out.push_back(element.id);
  return out;
}

// Runs `f`, expecting a CompileError with exactly `message`.
template <class F>
void expect_compile_error(F&& f, const std::string& message) {
  try {
    f();
    ADD_FAILURE() << "expected the compile error: " << message;
  } catch (const tzr::CompileError& e) {
    EXPECT_EQ(e.message(), message);
  }
}

}  // namespace wire_test
