#pragma once
// The data science versions in order from v0, each served by this build or
// marked NotServed: the front (envelopes), the commit compile contexts, the
// upgrade chain and through them the bindings read this one list. Serving a
// version is adding its folder (with its `Version`: types, compiles, verifies
// and the step from the version before) and naming it in its place here.

#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "tzr/data_science/not_built.hpp"
#include "tzr/data_science/v0/data_room.hpp"
#include "tzr/data_science/v1/data_room.hpp"
#include "tzr/data_science/v2/data_room.hpp"
#include "tzr/data_science/v3/data_room.hpp"
#include "tzr/data_science/v4/data_room.hpp"
#include "tzr/data_science/v5/data_room.hpp"
#include "tzr/data_science/v6/data_room.hpp"
#include "tzr/data_science/v7/data_room.hpp"
#include "tzr/data_science/v8/data_room.hpp"
#include "tzr/data_science/v9/data_room.hpp"
#include "tzr/data_science/v9/node_upgrade.hpp"
#include "tzr/data_science/v10/data_room.hpp"
#include "tzr/data_science/v11/data_room.hpp"
#include "tzr/data_science/v12/data_room.hpp"
#include "tzr/data_science/v13/data_room.hpp"

namespace tzr::data_science {

// A version whose documents are known by their tag but cannot be read yet.
template <int N>
struct NotServed {
  using Room = NotBuiltVersion<N>;
  using Commit = NotBuiltVersion<N>;
  using Context = NotBuiltVersion<N>;
};

// clang-format off
using ServedVersions = std::tuple<
    v0::Version,
    v1::Version,
    v2::Version,
    v3::Version,
    v4::Version,
    v5::Version,
    v6::Version,
    v7::Version,
    v8::Version,
    v9::Version,
    v10::Version,
    v11::Version,
    v12::Version,
    v13::Version>;
// clang-format on

// ---- derived from the list ------------------------------------------------------------

// The names of every version an envelope knows, served or not.
inline constexpr std::string_view kVersionTags[] = {"v0", "v1", "v2", "v3",  "v4",  "v5",  "v6",
                                                    "v7", "v8", "v9", "v10", "v11", "v12", "v13"};
inline constexpr std::size_t kKnownVersionCount = std::size(kVersionTags);
// The versions the list names, served or not; the versions after them are not served.
inline constexpr std::size_t kListedVersionCount = std::tuple_size_v<ServedVersions>;
static_assert(kListedVersionCount <= kKnownVersionCount);

template <class V>
inline constexpr bool kIsServed = true;
template <int N>
inline constexpr bool kIsServed<NotServed<N>> = false;

template <class V>
using RoomOf = typename V::Room;
template <class V>
using CommitOf = typename V::Commit;
template <class V>
using ContextOf = typename V::Context;

namespace versions_detail {
template <template <class> class Part, class Listed, class After>
struct Alternatives;
template <template <class> class Part, class... V, std::size_t... I>
struct Alternatives<Part, std::tuple<V...>, std::index_sequence<I...>> {
  using type = std::variant<Part<V>..., NotBuiltVersion<static_cast<int>(sizeof...(V) + I)>...>;
};

template <class T, class Served>
struct Serving {
  using type = void;
};
template <class T, class V, class... Rest>
struct Serving<T, std::tuple<V, Rest...>> {
  static constexpr bool here =
      kIsServed<V> && (std::is_same_v<T, typename V::Room> || std::is_same_v<T, typename V::Commit> ||
                       std::is_same_v<T, typename V::Context>);
  using type = std::conditional_t<here, V, typename Serving<T, std::tuple<Rest...>>::type>;
};

template <class V, class Served>
struct Index;
template <class V, class... All>
struct Index<V, std::tuple<All...>> {
  static constexpr std::size_t value = [] {
    std::size_t i = 0;
    ((std::is_same_v<V, All> ? false : (++i, true)) && ...);
    return i;
  }();
};
}  // namespace versions_detail

// One alternative per known version, the index being the version: `Part` of
// each listed version (a placeholder for one not served), then a placeholder
// for each version after the list.
template <template <class> class Part>
using Versions = typename versions_detail::Alternatives<
    Part, ServedVersions, std::make_index_sequence<kKnownVersionCount - kListedVersionCount>>::type;

// The served version whose room, commit or context type T is; void for none.
template <class T>
using VersionServing = typename versions_detail::Serving<T, ServedVersions>::type;

// The position of version V in the list, which is its number.
template <class V>
inline constexpr std::size_t kVersionIndex = versions_detail::Index<V, ServedVersions>::value;

// The node model rooms reach at v9 and keep after it. An upgrade moves a
// configuration's nodes of an older model to it once each, instead of
// building the node list again at every step that changes the model.
using LatestNodeModel = v9::NodeV9;
template <class Node>
concept MovesToLatestNodeModel =
    !std::is_same_v<Node, LatestNodeModel> && requires(Node node) { v9::upgrade_node(std::move(node)); };
template <MovesToLatestNodeModel Node>
LatestNodeModel to_latest_node_model(Node node) {
  return v9::upgrade_node(std::move(node));
}

namespace versions_detail {
template <class S, class V, std::size_t... I>
constexpr auto envelope(std::string_view name, V S::*member, std::index_sequence<I...>) {
  return json::tagged(name, member,
                      json::newtype<std::variant_alternative_t<I, V>>(kVersionTags[I])...);
}
}  // namespace versions_detail

// The JSON form of a versioned value: {"vN": value of version N}.
template <class S, class V>
constexpr auto version_envelope(std::string_view name, V S::*member) {
  return versions_detail::envelope(name, member, std::make_index_sequence<kKnownVersionCount>());
}

}  // namespace tzr::data_science
