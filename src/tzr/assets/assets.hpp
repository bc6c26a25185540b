#pragma once
// The programs and packages that compiled rooms carry, embedded at build
// time from the sources under assets/ and copied into rooms unchanged.

#include <cstddef>
#include <string_view>

namespace tzr::assets {

struct Entry {
  std::string_view key;
  std::string_view data;
};

// The bytes of the asset named `key` (as listed in assets/embedded.txt).
// An unknown key is a fault of the program, not of its input.
std::string_view get(std::string_view key);

extern const Entry kEntries[];
extern const std::size_t kEntryCount;

}  // namespace tzr::assets
