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

}  // namespace tzr
