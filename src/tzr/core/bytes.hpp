#pragma once
// Text as a byte buffer, copied in one block.

#include <cstdint>
#include <string_view>
#include <vector>

namespace tzr {

inline std::vector<std::uint8_t> bytes_of(std::string_view text) {
  const auto* first = reinterpret_cast<const std::uint8_t*>(text.data());
  return std::vector<std::uint8_t>(first, first + text.size());
}

}  // namespace tzr
