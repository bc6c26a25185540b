#pragma once
// Short texts written into an encoding: the ids, paths and commands of a
// room's nodes and grants are mostly 5 to 40 bytes, and a copy of that length
// done with a few moves of fixed size costs less than a call to memcpy.

#include <cstdint>
#include <cstring>
#include <string_view>

#include "tzr/proto/wire.hpp"

namespace tzr::media {

inline void copy_text(proto::Writer& w, std::string_view value) noexcept {
  const std::size_t n = value.size();
  const char* from = value.data();
  std::uint8_t* to = w.pos;
  if (n > 32) {
    std::memcpy(to, from, n);
  } else if (n >= 16) {
    // Two moves that overlap in the middle cover every length of a range.
    std::memcpy(to, from, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n != 0) {
    // One, two or three bytes: the first, the middle and the last cover them.
    to[0] = static_cast<std::uint8_t>(from[0]);
    to[n / 2] = static_cast<std::uint8_t>(from[n / 2]);
    to[n - 1] = static_cast<std::uint8_t>(from[n - 1]);
  }
  w.pos = to + n;
}

}  // namespace tzr::media
