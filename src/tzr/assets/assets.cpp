/*
 * Finds an embedded asset's bytes by binary search, which needs kEntries sorted by key.
 */
#include "tzr/assets/assets.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace tzr::assets {

std::string_view get(std::string_view key) {
  const Entry* end = kEntries + kEntryCount;
  const Entry* it = std::lower_bound(kEntries, end, key,
                                     [](const Entry& e, std::string_view k) { return e.key < k; });
  // For an absent key the search stops at the next larger one, or at end.
  if (it == end || it->key != key) {
    throw std::logic_error("missing embedded asset " + std::string(key));
  }
  return it->data;
}

}  // namespace tzr::assets
