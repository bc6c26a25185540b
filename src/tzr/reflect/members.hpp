#pragma once
// How many members an aggregate struct has, found at compile time by trying
// brace initialisers of growing length: `C{a, b, c}` compiles for as many
// initialisers as C has members and no more. Schemas use it to check that
// they name every member of their struct.
//
// Each initialiser is an `AnyMember`, which converts to any member type
// without a second user conversion. It converts through an rvalue-qualified
// conversion to `T&&`: the member is moved from it (so move-only members
// count), and a member whose constructor also accepts it (std::optional's
// converting constructor, for one) picks that constructor instead of failing
// as ambiguous; std::variant refuses it (every alternative fits), which
// leaves the conversion. Since it converts to every member type as a whole,
// brace elision never spreads it over a nested aggregate's members, so a
// nested struct, std::optional or std::variant counts as one.
//
// Not countable (member_count_v is kUncounted): a struct that is not an
// aggregate (it declares constructors, or has private members) and one with
// a base class (aggregate initialisation would count the base as a member).
// A C array member is counted once per element, as brace elision spreads
// initialisers over it; no struct with a schema has one. Schemas of those
// structs state their member count themselves.

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

namespace tzr::reflect {

inline constexpr std::size_t kUncounted = static_cast<std::size_t>(-1);

namespace detail {

struct AnyMember {
  template <class T>
  operator T&&() const&& noexcept;  // NOLINT(google-explicit-constructor)
};

// Converts only to a base class of C: `C{AnyBase<C>{}}` compiles when C's
// first initialised element is a base.
template <class C>
struct AnyBase {
  template <class B>
    requires(std::is_base_of_v<B, C> && !std::is_same_v<B, C>)
  operator B&&() const&& noexcept;  // NOLINT(google-explicit-constructor)
};

template <std::size_t>
using AnyMemberAt = AnyMember;

template <class C, class Indices>
struct BraceInitialisable;
template <class C, std::size_t... I>
struct BraceInitialisable<C, std::index_sequence<I...>>
    : std::bool_constant<requires { C{AnyMemberAt<I>{}...}; }> {};

template <class C, std::size_t N>
inline constexpr bool initialisable_with = BraceInitialisable<C, std::make_index_sequence<N>>::value;

// Larger structs are not expected; one that big is left uncounted.
inline constexpr std::size_t kMaxMembers = 64;

// The count is the last length that compiles before the first that does not;
// lengths that fail before any compiles (a member without a default that
// `{}` cannot make) are passed over.
template <class C, std::size_t N, bool SeenInitialisable>
constexpr std::size_t count_from() {
  constexpr bool ok = initialisable_with<C, N>;
  if constexpr (SeenInitialisable && !ok) {
    return N - 1;
  } else if constexpr (N == kMaxMembers) {
    return kUncounted;
  } else {
    return count_from<C, N + 1, SeenInitialisable || ok>();
  }
}

template <class C>
constexpr std::size_t count_members() {
  if constexpr (!std::is_aggregate_v<C> || std::is_array_v<C>) {
    return kUncounted;
  } else if constexpr (requires { C{AnyBase<C>{}}; }) {
    return kUncounted;
  } else {
    return count_from<C, 0, false>();
  }
}

}  // namespace detail

// The number of non-static data members of C, or kUncounted.
template <class C>
inline constexpr std::size_t member_count_v = detail::count_members<C>();

}  // namespace tzr::reflect

namespace tzr::reflect {

// Whether no two members named by a schema are the same member. Schemas list
// members through descriptors (anything with a `.member` pointer) and, for
// members they skip, through bare member pointers; `first` and `second` are
// tuples of those. A member listed twice (a copied line whose pointer was not
// changed) then fails the build rather than leaving another member unread.
//
// One fold over all index pairs: only std::get per index and same_member per
// pair of types are instantiated, which keeps this cheap for every message.
template <class D>
constexpr auto member_pointer(const D& d) {
  if constexpr (requires { d.member; }) {
    return d.member;
  } else {
    return d;
  }
}
template <class A, class B>
constexpr bool same_member(A a, B b) {
  if constexpr (std::is_same_v<A, B>) {
    return a == b;
  } else {
    return false;
  }
}
template <std::size_t K, class First, class Second>
constexpr auto member_at(const First& first, const Second& second) {
  constexpr std::size_t n = std::tuple_size_v<First>;
  if constexpr (K < n) {
    return member_pointer(std::get<K>(first));
  } else {
    return member_pointer(std::get<K - n>(second));
  }
}
// Whether the member at I appears again after it.
template <std::size_t I, class First, class Second, std::size_t... J>
constexpr bool repeated_later(const First& first, const Second& second,
                              std::index_sequence<J...>) {
  return ((I < J && same_member(member_at<I>(first, second), member_at<J>(first, second))) || ...);
}
// Two folds of n terms rather than one of n * n: clang refuses a fold of more
// than 256 terms, which a record of seventeen members would need.
template <class First, class Second = std::tuple<>>
constexpr bool distinct_members(const First& first, const Second& second = {}) {
  constexpr std::size_t n = std::tuple_size_v<First> + std::tuple_size_v<Second>;
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return !(repeated_later<I>(first, second, std::make_index_sequence<n>{}) || ...);
  }(std::make_index_sequence<n>{});
}

}  // namespace tzr::reflect
