#pragma once
// Encoding into memory that another owner provides (a Python bytes object,
// say): a large result is written once, where it is handed out, instead of
// into a buffer of its own that is then copied and freed.

#include <cstdint>

#include "tzr/proto/codec.hpp"

namespace tzr::proto {

// The bytes encode_with_length_prefix(m) gives. `allocate(n)` returns room
// for exactly n bytes, or null when it has none, and then nothing is written.
// Returns what `allocate` returned.
template <Message T, class Allocate>
std::uint8_t* encode_with_length_prefix_into(const T& m, Allocate&& allocate) {
  detail::SizeTable table;
  const std::size_t size = detail::body_size(m, table);
  std::uint8_t* out = allocate(varint_size(size) + size);
  if (out == nullptr) return nullptr;
  Writer w{out};
  w.varint(size);
  detail::write_body(m, w, table);
  return out;
}

}  // namespace tzr::proto
