#pragma once
// Helpers for the versioned compute records of media documents: a compute
// is a struct whose one member `value` is a std::variant of the version
// records in version order.

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "tzr/core/fixed_name.hpp"
#include "tzr/json/codec.hpp"
#include "tzr/media/compute_record.hpp"

namespace tzr::media {

namespace detail {
template <std::size_t I, class VersionedCompute>
VersionedCompute upgrade_from(VersionedCompute compute) {
  using V = decltype(VersionedCompute::value);
  if constexpr (I + 1 == std::variant_size_v<V>) {
    return compute;
  } else {
    if (compute.value.index() == I) {
      using Next = std::variant_alternative_t<I + 1, V>;
      Next next = carry_over<Next>(std::get<I>(std::move(compute.value)));
      compute.value.template emplace<I + 1>(std::move(next));
    }
    return upgrade_from<I + 1>(std::move(compute));
  }
}
}  // namespace detail

// Moves a compute one version at a time up to the last alternative. Every
// step carries all fields over unchanged (the versions share one table).
template <class VersionedCompute>
VersionedCompute upgrade_to_latest(VersionedCompute compute) {
  return detail::upgrade_from<0>(std::move(compute));
}

// A version whose records this build does not read: refused with a clear
// message where the record would be read, e.g. "audience builder rooms of
// version v3 cannot be created by this build".
template <FixedName Kind, int Version>
struct NotBuiltVersion {
  bool operator==(const NotBuiltVersion&) const = default;
};

}  // namespace tzr::media

namespace tzr::json {
template <FixedName Kind, int Version>
struct Codec<media::NotBuiltVersion<Kind, Version>> {
  template <class Src>
  static media::NotBuiltVersion<Kind, Version> read(Src& src) {
    Error error = Error::custom(std::string(Kind.view()) + " rooms of version v" +
                                std::to_string(Version) + " cannot be created by this build");
    if constexpr (requires { src.fix_position(error); }) src.fix_position(error);
    throw error;
  }
  static void write(Writer&, const media::NotBuiltVersion<Kind, Version>&) {}
};
}  // namespace tzr::json
