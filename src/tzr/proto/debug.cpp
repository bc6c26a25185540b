/*
 * Appends single numbers and quoted texts to a rendering's string, as the leaves that the
 * templates in debug.hpp call for each value.
 */
#include "tzr/proto/debug.hpp"

#include <charconv>

namespace tzr::proto::detail {

void debug_unsigned(DebugOut& out, std::uint64_t value) {
  // A 64-bit number takes at most 20 characters in decimal, sign included, so to_chars has room
  // for every value.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.text.append(buf, r.ptr);
}

void debug_signed(DebugOut& out, std::int64_t value) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.text.append(buf, r.ptr);
}

void debug_text(DebugOut& out, const std::string& value) {
  out.text.push_back('"');
  append_debug_escaped(out.text, value);
  out.text.push_back('"');
}

}  // namespace tzr::proto::detail
