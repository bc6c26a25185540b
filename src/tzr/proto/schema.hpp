#pragma once
// How a message is declared. A message is a plain struct with value semantics
// whose fields are listed once, in declaration order, with their tag and name:
//
//   struct WindowRateLimitingConfig {
//     std::uint32_t time_window_seconds = 0;
//     std::uint32_t num_max_executions = 0;
//
//     TZR_PROTO_MESSAGE(WindowRateLimitingConfig,
//                       TZR_PROTO_FIELD(1, time_window_seconds),
//                       TZR_PROTO_FIELD(2, num_max_executions))
//   };
//
// The field's kind follows from the member's C++ type:
//
//   std::string                 string (UTF-8 text)
//   tzr::proto::Bytes           bytes
//   bool, std::uint32_t, std::uint64_t, std::int32_t, an enum with a 32-bit
//   signed underlying type      varint scalars (enums carry any number)
//   float                       32-bit float
//   another message             only inside the wrappers below
//   std::optional<X>            a field with presence: a message, or a
//                               scalar/string/bytes declared optional
//   std::vector<X>              repeated string, bytes or message
//   std::map<std::string, V>    a map (entries written in byte order of keys)
//   std::variant<std::monostate, A, B, ...>
//                               a choice (oneof), declared with
//                               TZR_PROTO_ONEOF(member,
//                                 TZR_PROTO_VARIANT(tag, "Name", A), ...)
//                               listing A, B, ... in order, each with its
//                               type (checked against the variant's)
//
// The build checks that the list names every member of the struct, each
// once. A struct whose members cannot be counted (one with a base class or
// constructors) is refused; a message is a plain aggregate.
//
// From this one declaration the codec (codec.hpp) derives the exact size, the
// encoding, the decoding and the debug rendering (debug.hpp); the macro also
// defaults `operator==`, which is the structural equality of decoded values
// (fields compared in declaration order, no normalisation of any kind).
//
// Fields are written in ascending tag order; a choice is written at the
// position of its lowest tag. The declaration order is the rendering order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "tzr/proto/wire.hpp"
#include "tzr/reflect/members.hpp"

namespace tzr::proto {

template <class T>
concept Message = requires { T::proto_schema(); };

template <class Struct, class Member>
struct Field {
  std::uint32_t tag;
  const char* name;
  Member Struct::*member;
};

// One alternative of a choice: its tag on the wire and its name in renderings.
struct Variant {
  std::uint32_t tag;
  const char* name;
};

// The same as declared, with the alternative's type A, which oneof() checks
// against the std::variant's alternative at the same position.
template <class A>
struct TypedVariant {
  std::uint32_t tag;
  const char* name;
};
template <class A>
constexpr TypedVariant<A> typed_variant(std::uint32_t tag, const char* name) {
  return {tag, name};
}

template <class Struct, class Member, std::size_t N>
struct Oneof {
  const char* name;
  Member Struct::*member;
  std::array<Variant, N> variants;  // variants[i] describes alternative i + 1
};

template <class Struct, class... Fields>
struct Schema {
  const char* name;
  std::tuple<Fields...> fields;
};

template <class Struct, class Member>
constexpr Field<Struct, Member> field(std::uint32_t tag, const char* name, Member Struct::*member) {
  return {tag, name, member};
}

namespace detail {
// Instantiated once per position, so that a mismatch names the position (I,
// counting std::monostate as 0) and both types in the compiler's notes.
template <class Member, std::size_t I, class Declared>
constexpr bool variant_declared() {
  static_assert(std::is_same_v<Declared, std::variant_alternative_t<I, Member>>,
                "proto: a choice's variant is declared with the type of another alternative: "
                "the type in TZR_PROTO_VARIANT(tag, name, A) must be the std::variant's "
                "alternative at the same position");
  return true;
}
template <class Member, class... A>
constexpr bool variants_declared() {
  static_assert(std::variant_size_v<Member> == sizeof...(A) + 1,
                "a choice lists one variant per alternative after std::monostate");
  static_assert(std::is_same_v<std::variant_alternative_t<0, Member>, std::monostate>,
                "a choice starts with std::monostate (no variant)");
  if constexpr (std::variant_size_v<Member> == sizeof...(A) + 1) {
    return []<std::size_t... I>(std::index_sequence<I...>) {
      return (variant_declared<Member, I + 1, A>() && ...);
    }(std::index_sequence_for<A...>{});
  } else {
    return false;
  }
}
}  // namespace detail

template <class Struct, class Member, class... A>
constexpr Oneof<Struct, Member, sizeof...(A)> oneof(const char* name, Member Struct::*member,
                                                    TypedVariant<A>... variants) {
  static_assert(detail::variants_declared<Member, A...>());
  return {name, member, {Variant{variants.tag, variants.name}...}};
}

// Every member of Struct is declared, as a field or a choice (the struct is
// complete here: proto_schema() is a member function body).
template <class Struct, class... Fields>
constexpr Schema<Struct, Fields...> make_schema(const char* name, Fields... fields) {
  constexpr std::size_t counted = reflect::member_count_v<Struct>;
  static_assert(counted != reflect::kUncounted,
                "proto: a message is a plain aggregate struct (no base class, no constructors), "
                "so that the build can check its declaration lists every member");
  static_assert(counted == reflect::kUncounted || sizeof...(Fields) >= counted,
                "proto: the message declaration leaves out a member of its struct: every member "
                "is a TZR_PROTO_FIELD or a TZR_PROTO_ONEOF");
  static_assert(counted == reflect::kUncounted || sizeof...(Fields) <= counted,
                "proto: the message declaration lists more fields than its struct has members");
  return {name, std::tuple<Fields...>(fields...)};
}

// Whether no member is listed twice (checked where the schema is a constant:
// codec.hpp's schema_of).
template <class Struct, class... Fields>
constexpr bool members_distinct(const Schema<Struct, Fields...>& schema) {
  return reflect::distinct_members(schema.fields);
}

// ---------------------------------------------------------------------------
// Classification of member types.

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

template <class T>
struct IsMap : std::false_type {};
template <class V, class C, class A>
struct IsMap<std::map<std::string, V, C, A>> : std::true_type {};

template <class T>
struct IsVariant : std::false_type {};
template <class... T>
struct IsVariant<std::variant<T...>> : std::true_type {};

template <class T>
concept Enumeration = std::is_enum_v<T> && std::is_same_v<std::underlying_type_t<T>, std::int32_t>;

// A single value that occupies one field occurrence on the wire.
template <class T>
concept Scalar = std::is_same_v<T, bool> || std::is_same_v<T, std::uint32_t> ||
                 std::is_same_v<T, std::uint64_t> || std::is_same_v<T, std::int32_t> ||
                 std::is_same_v<T, float> || Enumeration<T>;

template <class T>
concept Text = std::is_same_v<T, std::string>;
template <class T>
concept ByteString = std::is_same_v<T, Bytes>;

template <class T>
constexpr WireType wire_type_of() {
  if constexpr (std::is_same_v<T, float>) {
    return WireType::ThirtyTwoBit;
  } else if constexpr (Scalar<T>) {
    return WireType::Varint;
  } else {
    return WireType::LengthDelimited;
  }
}

template <class T>
struct IsOneofDescriptor : std::false_type {};
template <class S, class M, std::size_t N>
struct IsOneofDescriptor<Oneof<S, M, N>> : std::true_type {};

// The lowest tag of a field or choice: the position at which it is written.
template <class D>
constexpr std::uint32_t position_tag(const D& d) {
  if constexpr (IsOneofDescriptor<D>::value) {
    std::uint32_t lowest = d.variants[0].tag;
    for (const auto& v : d.variants) lowest = v.tag < lowest ? v.tag : lowest;
    return lowest;
  } else {
    return d.tag;
  }
}

// Indices of a schema's fields sorted by their writing position.
template <class S>
constexpr auto write_order(const S& schema) {
  constexpr std::size_t n = std::tuple_size_v<decltype(schema.fields)>;
  std::array<std::size_t, n> order{};
  std::array<std::uint32_t, n> tags{};
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((tags[I] = position_tag(std::get<I>(schema.fields))), ...);
  }(std::make_index_sequence<n>{});
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  for (std::size_t i = 1; i < n; ++i) {
    for (std::size_t j = i; j > 0 && tags[order[j - 1]] > tags[order[j]]; --j) {
      const std::size_t t = order[j];
      order[j] = order[j - 1];
      order[j - 1] = t;
    }
  }
  return order;
}

// Optional hook for enumerations: the name a value renders with, or nullptr
// for a number without a name. Declare `const char* debug_enum_name(E)` next
// to the enumeration; enumerations without it render as numbers.
template <class E>
concept NamedEnumeration = requires(E e) {
  { debug_enum_name(e) } -> std::convertible_to<const char*>;
};

}  // namespace tzr::proto

// Declares the schema of the enclosing struct `Type` (its name on the wire
// and in error paths and renderings is the struct's name) and its equality.
#define TZR_PROTO_MESSAGE(Type, ...)                                                   \
  bool operator==(const Type&) const = default;                                        \
  static constexpr auto proto_schema() {                                               \
    using Self [[maybe_unused]] = Type;                                                               \
    return ::tzr::proto::make_schema<Type>(#Type __VA_OPT__(, ) __VA_ARGS__);          \
  }

// The same with a schema name that differs from the C++ name.
#define TZR_PROTO_MESSAGE_NAMED(Type, Name, ...)                                       \
  bool operator==(const Type&) const = default;                                        \
  static constexpr auto proto_schema() {                                               \
    using Self [[maybe_unused]] = Type;                                                               \
    return ::tzr::proto::make_schema<Type>(Name __VA_OPT__(, ) __VA_ARGS__);           \
  }

#define TZR_PROTO_FIELD(tag, member) ::tzr::proto::field(tag, #member, &Self::member)
#define TZR_PROTO_ONEOF(member, ...) ::tzr::proto::oneof(#member, &Self::member, __VA_ARGS__)
// The alternative's type comes last so that a type with commas needs no
// parentheses.
#define TZR_PROTO_VARIANT(tag, name, ...) ::tzr::proto::typed_variant<__VA_ARGS__>(tag, name)
