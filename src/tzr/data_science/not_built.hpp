#pragma once
// The data science versions that this build does not serve yet. Their tags
// are known (an envelope lists all fourteen, versions.hpp), but a document
// under one of them cannot be read, so no value of these types ever exists.

#include <string>
#include <variant>

#include "tzr/json/codec.hpp"

namespace tzr::data_science {

template <int Version>
struct NotBuiltVersion {
  bool operator==(const NotBuiltVersion&) const = default;
};

}  // namespace tzr::data_science

namespace tzr::json {

template <int Version>
struct Codec<data_science::NotBuiltVersion<Version>> {
  template <class Src>
  static data_science::NotBuiltVersion<Version> read(Src& src) {
    Error error = Error::custom("data science documents of version v" + std::to_string(Version) +
                                " are not supported by this build");
    if constexpr (requires { src.fix_position(error); }) src.fix_position(error);
    throw error;
  }
  static void write(Writer&, const data_science::NotBuiltVersion<Version>&) {}
};

}  // namespace tzr::json
