#pragma once
// A string literal usable as a template argument, so that one record template
// can carry the type name its JSON reader errors use.

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace tzr {

template <std::size_t N>
struct FixedName {
  char chars[N]{};
  constexpr FixedName(const char (&s)[N]) { std::copy_n(s, N, chars); }  // NOLINT
  constexpr std::string_view view() const { return {chars, N - 1}; }
};

// `Head` followed by `Tail`, for names that differ only by a suffix.
template <FixedName Head, FixedName Tail>
inline constexpr auto joined_name = [] {
  constexpr std::size_t head = sizeof(Head.chars) - 1;
  constexpr std::size_t tail = sizeof(Tail.chars);
  char chars[head + tail]{};
  std::copy_n(Head.chars, head, chars);
  std::copy_n(Tail.chars, tail, chars + head);
  return FixedName<head + tail>(chars);
}();

}  // namespace tzr
