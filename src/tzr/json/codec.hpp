#pragma once
// Typed JSON reading and writing, driven by declarations.
//
// Entry points
//   T json::from_text<T>(text)      whole document; only whitespace may follow
//   T json::from_bytes<T>(bytes)    the same over bytes (kept strings must be UTF-8)
//   T json::from_value<T>(value)    from a buffered json::Value
//   T json::read<T>(reader)         one value at a Reader's (or ValueReader's) position
//   std::string json::to_string(v)  compact JSON
//   void json::write(writer, v)     appends to a Writer
// All reading failures are thrown as json::Error.
//
// Describing a record: give the struct a static constexpr json_schema(),
// listing its fields in declaration order (which is the order of writing and
// of the positional array form):
//
//   struct EnclaveSpecification {
//     std::string id;
//     std::optional<std::string> note;
//     bool flag = false;
//     static constexpr auto json_schema() {
//       using S = EnclaveSpecification;
//       return json::record("EnclaveSpecification",
//                           json::field("id", &S::id),                    // required
//                           json::field("note", &S::note).skip_if_none(), // optional
//                           json::defaulted("flag", &S::flag));           // default
//     }
//   };
//
// Field rules (serde-style):
//   field(key, &S::m)        required; if m is a std::optional it is optional:
//                            a missing key or null gives none, written as null
//   .skip_if_none()          optional field left out on writing when none
//   .skip_if(pred)           left out on writing when pred(value) holds
//   defaulted(key, &S::m[, make])  missing key gives make() (default: M{});
//                            in the array form it may be left out at the end
//   .with<CodecType>()       reads/writes the member with another codec
// Records read from an object (keys in any order, matched exactly; unknown keys
// skipped unless .deny_unknown_fields(); a repeated known key fails with
// "duplicate field `k`" before its value is read; after '}' the first missing
// required key in declaration order fails with "missing field `k`") or from an
// array of all field values in order ("invalid length n, expected struct S with
// N elements" when short, "trailing characters" when long). Anything else fails
// with "invalid type: ..., expected struct S". Writing gives a compact object in
// declaration order. For struct variants etc. override the expectation prefix
// with .expecting_prefix("struct variant ").
//
// The build checks that a record names every member of its struct, each once
// (tzr/reflect/members.hpp counts them), so none is silently never read:
//   .skips(&S::m, ...)       members deliberately neither read nor written
//   .members(n)              the member count of a struct that cannot be
//                            counted (a base class, constructors)
// A choice below is the schema of a struct whose one member is the variant.
//
// Choices (a std::variant member; alternative i is described by argument i,
// which names its type, checked at compile time against alternative i):
//   json::tagged("ExportType", &S::value, json::empty_tuple<Raw>("raw", "Raw"),
//                json::newtype<ZipSingleFile>("zipSingleFile"), json::unit<None>("none"))
//     externally tagged: {"name": content}; unit alternatives are written as a
//     bare "name" and read from "name" or {"name": null}; newtype
//     alternatives hold a value with its own codec; empty_tuple alternatives
//     are written {"name":[]}.
//   json::adjacent("Kind", "type", "value", &S::value, alternatives...)
//     {"type": "name", "value": content}; unit alternatives have no "value".
//     Read from the buffered value (also its [tag, content] array form).
//   json::untagged("Name", &S::value)
//     each alternative tried in order against the buffered value; none fits:
//     "data did not match any variant of untagged enum Name" (positioned by
//     the enclosing record or list, like other semantic errors).
//   json::names<E>("E", "A", "B", ...) for a plain enum (enumerator i = name i),
//     given through a free function `constexpr auto json_schema(json::Tag<E>)`
//     in E's namespace.
//   json::Lenient<T>: a value read as T when it reads as T, else "unknown"
//     (never fails on a well-formed value); unknown is written as null.
//
// Other types: specialise json::Codec<T> with
//   template <class Src> static T read(Src&);   // Src: Reader or ValueReader
//   static void write(Writer&, const T&);

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "tzr/json/error.hpp"
#include "tzr/json/reader.hpp"
#include "tzr/json/value.hpp"
#include "tzr/json/value_reader.hpp"
#include "tzr/json/writer.hpp"
#include "tzr/reflect/members.hpp"

namespace tzr::json {

template <class T>
struct Tag {};

template <class T>
struct Codec;

namespace detail {
// Reads into an existing value where the codec can (strings, lists,
// optionals, records, choices): no temporary and no move per level.
// `out` is freshly made; every codec that reads into it replaces its content.
template <class CodecT, class T, class Src>
void read_into(Src& src, T& out) {
  if constexpr (requires { CodecT::read_into(src, out); }) {
    CodecT::read_into(src, out);
  } else {
    out = CodecT::read(src);
  }
}
}  // namespace detail

template <class T>
concept HasMemberSchema = requires { T::json_schema(); };
template <class T>
concept HasFreeSchema = requires { json_schema(Tag<T>{}); };
template <class T>
concept HasSchema = HasMemberSchema<T> || HasFreeSchema<T>;

template <class T>
constexpr auto make_schema() {
  if constexpr (HasMemberSchema<T>) {
    return T::json_schema();
  } else {
    return json_schema(Tag<T>{});
  }
}
template <class T>
inline constexpr auto schema_v = make_schema<T>();

// ---- entry points ------------------------------------------------------------

template <class T, class Src>
T read(Src& src) {
  return Codec<T>::read(src);
}

template <class T>
void write(Writer& w, const T& v) {
  Codec<T>::write(w, v);
}

template <class T>
T from_text(std::string_view text) {
  Reader r(text);
  T value = Codec<T>::read(r);
  r.end();
  return value;
}

template <class T>
T from_bytes(std::span<const std::uint8_t> bytes) {
  Reader r(bytes);
  T value = Codec<T>::read(r);
  r.end();
  return value;
}

template <class T>
T from_value(const Value& v) {
  ValueReader r(v);
  return Codec<T>::read(r);
}

// `expected_size`: about how long the text will be, when the caller knows
// (it only sizes the first buffer).
template <class T>
std::string to_string(const T& v, std::size_t expected_size = 0) {
  Writer w;
  w.reserve(expected_size);
  Codec<T>::write(w, v);
  return w.take();
}

template <class T>
std::vector<std::uint8_t> to_bytes(const T& v) {
  Writer w;
  Codec<T>::write(w, v);
  return w.take_bytes();
}

// ---- scalars and containers ---------------------------------------------------

template <>
struct Codec<std::string> {
  template <class Src>
  static std::string read(Src& src) {
    return src.read_string();
  }
  template <class Src>
  static void read_into(Src& src, std::string& out) {
    if constexpr (requires { src.read_string_into(out); }) {
      src.read_string_into(out);
    } else {
      out = src.read_string();
    }
  }
  static void write(Writer& w, const std::string& v) { w.string(v); }
};

template <>
struct Codec<bool> {
  template <class Src>
  static bool read(Src& src) {
    return src.read_bool();
  }
  static void write(Writer& w, bool v) { w.boolean(v); }
};

template <class I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>)
struct Codec<I> {
  template <class Src>
  static I read(Src& src) {
    return src.template read_integer<I>();
  }
  static void write(Writer& w, I v) {
    if constexpr (std::is_unsigned_v<I>) {
      w.u64(v);
    } else {
      w.i64(v);
    }
  }
};

template <>
struct Codec<double> {
  template <class Src>
  static double read(Src& src) {
    return src.read_f64();
  }
  static void write(Writer& w, double v) { w.f64(v); }
};

template <>
struct Codec<float> {
  template <class Src>
  static float read(Src& src) {
    return src.read_f32();
  }
  static void write(Writer& w, float v) { w.f32(v); }
};

template <class T>
struct Codec<std::vector<T>> {
  template <class Src>
  static std::vector<T> read(Src& src) {
    std::vector<T> out;
    read_into(src, out);
    return out;
  }
  template <class Src>
  static void read_into(Src& src, std::vector<T>& out) {
    out.clear();
    src.read_seq(Expected{"a sequence"}, [&](auto& seq) {
      while (seq.next()) {
        auto&& element = seq.element();
        detail::read_into<Codec<T>>(element, out.emplace_back());
      }
      return true;
    });
  }
  static void write(Writer& w, const std::vector<T>& v) {
    w.begin_array();
    for (const auto& e : v) {
      w.element();
      Codec<T>::write(w, e);
    }
    w.end_array();
  }
};

// null (or, from a stream, a missing key of an optional field) is none.
template <class T>
struct Codec<std::optional<T>> {
  template <class Src>
  static std::optional<T> read(Src& src) {
    if (src.read_null_if_present()) return std::nullopt;
    return Codec<T>::read(src);
  }
  template <class Src>
  static void read_into(Src& src, std::optional<T>& out) {
    if (src.read_null_if_present()) {
      out.reset();
      return;
    }
    detail::read_into<Codec<T>>(src, out.emplace());
  }
  static void write(Writer& w, const std::optional<T>& v) {
    if (v) {
      Codec<T>::write(w, *v);
    } else {
      w.null();
    }
  }
};

// A map with text keys, written in key order; a repeated key keeps the last value.
template <class T>
struct Codec<std::map<std::string, T>> {
  template <class Src>
  static std::map<std::string, T> read(Src& src) {
    return src.read_map(Expected{"a map"}, [](auto& map) {
      std::map<std::string, T> out;
      std::string_view key;
      while (map.next_key(key)) {
        std::string k(key);
        auto&& value = map.value();
        out.insert_or_assign(std::move(k), Codec<T>::read(value));
      }
      return out;
    });
  }
  static void write(Writer& w, const std::map<std::string, T>& v) {
    w.begin_object();
    for (const auto& [k, e] : v) {
      w.key(k);
      Codec<T>::write(w, e);
    }
    w.end_object();
  }
};

void write_value(Writer& w, const Value& v);

template <>
struct Codec<Value> {
  template <class Src>
  static Value read(Src& src) {
    return src.read_value();
  }
  static void write(Writer& w, const Value& v) { write_value(w, v); }
};

// The unit value: read from null, written as null.
struct Unit {
  bool operator==(const Unit&) const = default;
};
template <>
struct Codec<Unit> {
  template <class Src>
  static Unit read(Src& src) {
    src.read_unit("unit");
    return {};
  }
  static void write(Writer& w, const Unit&) { w.null(); }
};

// ---- records -----------------------------------------------------------------

enum class Presence { Required, Optional, Default };

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class M>
struct ValueInit {
  constexpr M operator()() const { return M{}; }
};
struct NeverSkip {
  template <class M>
  constexpr bool operator()(const M&) const {
    return false;
  }
};
struct SkipIfNone {
  template <class M>
  constexpr bool operator()(const M& v) const {
    return !v.has_value();
  }
};

template <class C, class M, class CodecT = Codec<M>, class MakeDefault = ValueInit<M>,
          class Skip = NeverSkip>
struct Field {
  using Class = C;
  using Member = M;
  using CodecType = CodecT;

  std::string_view key;
  M C::*member;
  Presence presence;
  MakeDefault make_default{};
  Skip skip{};

  constexpr Field<C, M, CodecT, MakeDefault, SkipIfNone> skip_if_none() const {
    static_assert(is_optional<M>::value, "skip_if_none needs a std::optional member");
    return {key, member, presence, make_default, {}};
  }
  template <class P>
  constexpr Field<C, M, CodecT, MakeDefault, P> skip_if(P pred) const {
    return {key, member, presence, make_default, pred};
  }
  template <class OtherCodec>
  constexpr Field<C, M, OtherCodec, MakeDefault, Skip> with() const {
    return {key, member, presence, make_default, skip};
  }
};

template <class C, class M>
constexpr Field<C, M> field(std::string_view key, M C::*member) {
  return {key, member, is_optional<M>::value ? Presence::Optional : Presence::Required};
}

template <class C, class M>
constexpr Field<C, M> defaulted(std::string_view key, M C::*member) {
  return {key, member, Presence::Default};
}

template <class C, class M, class F>
constexpr Field<C, M, Codec<M>, F> defaulted(std::string_view key, M C::*member, F make_default) {
  return {key, member, Presence::Default, make_default};
}

namespace detail {
template <std::size_t N, class F>
constexpr void for_each_index(F&& f) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (f(std::integral_constant<std::size_t, I>{}), ...);
  }(std::make_index_sequence<N>{});
}
template <std::size_t N, class F>
void dispatch_index(std::size_t index, F&& f) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (void)((index == I ? (f(std::integral_constant<std::size_t, I>{}), true) : false) || ...);
  }(std::make_index_sequence<N>{});
}
// Schema names are written without escaping (Writer::name), so they must
// be plain text; schemas are built at compile time, where this fails the build.
template <std::size_t K>
constexpr void require_plain_names(const std::array<std::string_view, K>& names) {
  for (const std::string_view name : names) {
    for (const char c : name) {
      if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) {
        throw std::logic_error("schema names must not need escaping");
      }
    }
  }
}
inline std::string length_text(std::string_view prefix, std::string_view name, std::size_t n) {
  std::string s;
  s += prefix;
  s += name;
  s += " with ";
  s += std::to_string(n);
  s += n == 1 ? " element" : " elements";
  return s;
}
}  // namespace detail

// Skipped: a std::tuple of pointers to the members that the record leaves
// out (neither read nor written), given by .skips().
template <class C, class Skipped, class... F>
struct Record {
  static constexpr std::size_t N = sizeof...(F);
  std::string_view prefix = "struct ";
  std::string_view name;
  bool deny_unknown = false;
  std::tuple<F...> fields;
  std::array<std::string_view, N> keys{};
  Skipped skipped{};
  // The struct's member count as stated by .members(n), for structs whose
  // members cannot be counted (a base class, constructors).
  std::size_t stated_members = reflect::kUncounted;

  constexpr Record(std::string_view n, F... f) : name(n), fields(f...), keys{f.key...} {
    detail::require_plain_names(keys);
  }
  template <class OtherSkipped>
  constexpr Record(const Record<C, OtherSkipped, F...>& other, Skipped s)
      : prefix(other.prefix),
        name(other.name),
        deny_unknown(other.deny_unknown),
        fields(other.fields),
        keys(other.keys),
        skipped(s),
        stated_members(other.stated_members) {}

  constexpr Record deny_unknown_fields() const {
    Record r = *this;
    r.deny_unknown = true;
    return r;
  }
  constexpr Record expecting_prefix(std::string_view p) const {
    Record r = *this;
    r.prefix = p;
    return r;
  }
  // Members of C that the record deliberately neither reads nor writes.
  template <class... M>
  constexpr Record<C, std::tuple<M C::*...>, F...> skips(M C::*... members) const {
    static_assert(std::tuple_size_v<Skipped> == 0, "json: list every skipped member in one .skips()");
    return {*this, std::tuple<M C::*...>(members...)};
  }
  // For a struct whose members cannot be counted: how many it has.
  constexpr Record members(std::size_t count) const {
    Record r = *this;
    r.stated_members = count;
    return r;
  }

  constexpr std::size_t named_members() const { return N + std::tuple_size_v<Skipped>; }
  constexpr bool members_distinct() const {
    return reflect::distinct_members(fields, skipped);
  }

  template <class Src>
  C read(Src& src) const {
    C out{};
    read_into(src, out);
    return out;
  }
  template <class Src>
  void read_into(Src& src, C& out) const {
    src.read_struct(
        Expected{prefix, name},
        [&](auto& map) {
          read_map(map, out);
          return true;
        },
        [&](auto& seq) {
          read_seq(seq, out);
          return true;
        });
  }

  template <class Map>
  void read_map(Map& map, C& out) const {
    std::array<bool, N> seen{};
    std::string_view key;
    std::size_t next = 0;  // keys usually arrive in declaration order: try that one first
    while (map.next_key(key)) {
      std::size_t index = N;
      for (std::size_t k = 0; k < N; ++k) {
        const std::size_t i = next + k < N ? next + k : next + k - N;
        if (same_name(keys[i], key)) {
          index = i;
          break;
        }
      }
      if (index != N) next = index + 1 < N ? index + 1 : 0;
      if (index == N) {
        if (deny_unknown) throw Error::unknown_field(key, keys);
        map.skip_value();
        continue;
      }
      if (seen[index]) throw Error::duplicate_field(keys[index]);
      seen[index] = true;
      detail::dispatch_index<N>(index, [&](auto I) {
        const auto& f = std::get<I>(fields);
        auto&& value = map.value();
        detail::read_into<typename std::remove_cvref_t<decltype(f)>::CodecType>(value, out.*(f.member));
      });
    }
    detail::for_each_index<N>([&](auto I) {
      if (seen[I]) return;
      const auto& f = std::get<I>(fields);
      switch (f.presence) {
        case Presence::Required:
          throw Error::missing_field(f.key);
        case Presence::Optional:
          out.*(f.member) = typename std::remove_cvref_t<decltype(f)>::Member{};
          break;
        case Presence::Default:
          out.*(f.member) = f.make_default();
          break;
      }
    });
  }

  template <class Seq>
  void read_seq(Seq& seq, C& out) const {
    detail::for_each_index<N>([&](auto I) {
      const auto& f = std::get<I>(fields);
      if (seq.next()) {
        auto&& element = seq.element();
        detail::read_into<typename std::remove_cvref_t<decltype(f)>::CodecType>(element, out.*(f.member));
      } else if (f.presence == Presence::Default) {
        out.*(f.member) = f.make_default();
      } else {
        throw Error::invalid_length(I, detail::length_text(prefix, name, N));
      }
    });
  }

  void write(Writer& w, const C& c) const {
    w.begin_object();
    detail::for_each_index<N>([&](auto I) {
      const auto& f = std::get<I>(fields);
      const auto& v = c.*(f.member);
      if (f.skip(v)) return;
      w.name_key(f.key);
      std::remove_cvref_t<decltype(f)>::CodecType::write(w, v);
    });
    w.end_object();
  }
};

template <class C = void, class F0, class... F>
constexpr auto record(std::string_view name, F0 f0, F... f) {
  using Class = std::conditional_t<std::is_void_v<C>, typename F0::Class, C>;
  return Record<Class, std::tuple<>, F0, F...>(name, f0, f...);
}
template <class C>
constexpr auto record(std::string_view name) {
  return Record<C, std::tuple<>>(name);
}

namespace detail {
// A record, or a choice held in a struct, names every member of its struct
// (a choice names its one member), or says which it skips: a member left out
// by mistake would otherwise never be read or written. Structs that cannot be
// counted state their count with .members(n).
template <class T>
constexpr bool schema_names_every_member() {
  constexpr const auto& schema = schema_v<T>;
  if constexpr (requires { schema.named_members(); }) {
    constexpr std::size_t counted = reflect::member_count_v<T>;
    constexpr std::size_t stated = schema.stated_members;
    static_assert(counted != reflect::kUncounted || stated != reflect::kUncounted,
                  "json: the members of this struct cannot be counted (it has a base class or "
                  "constructors): state how many it has with json::record(...).members(n)");
    static_assert(counted == reflect::kUncounted || stated == reflect::kUncounted ||
                      counted == stated,
                  "json: the count given to .members(n) is not the struct's member count");
    constexpr std::size_t total = counted != reflect::kUncounted ? counted : stated;
    static_assert(schema.named_members() >= total,
                  "json: the schema leaves out a member of its struct: declare a json::field for "
                  "every member, or name those it leaves out with .skips(&S::member, ...)");
    static_assert(schema.named_members() <= total,
                  "json: the schema names more members than its struct has");
    static_assert(schema.members_distinct(), "json: the schema names one member twice");
  }
  return true;
}
}  // namespace detail

template <class T>
  requires HasSchema<T>
struct Codec<T> {
  static_assert(detail::schema_names_every_member<T>());
  template <class Src>
  static T read(Src& src) {
    return schema_v<T>.read(src);
  }
  template <class Src>
    requires requires(T& out, Src& src) { schema_v<T>.read_into(src, out); }
  static void read_into(Src& src, T& out) {
    schema_v<T>.read_into(src, out);
  }
  static void write(Writer& w, const T& v) { schema_v<T>.write(w, v); }
};

// ---- choices -------------------------------------------------------------------

// Each alternative description carries the type of the variant alternative
// it names, A; the choice checks it against the variant's alternative at the
// same position, so names cannot silently pair with the wrong alternative.
enum class AltKind { Unit, Newtype, EmptyTuple };
template <class A>
struct UnitAlt {
  using Type = A;
  static constexpr AltKind kind = AltKind::Unit;
  std::string_view name;
};
template <class A>
struct NewtypeAlt {
  using Type = A;
  static constexpr AltKind kind = AltKind::Newtype;
  std::string_view name;
};
template <class A>
struct EmptyTupleAlt {
  using Type = A;
  static constexpr AltKind kind = AltKind::EmptyTuple;
  std::string_view name;
  std::string_view variant_name;  // the name in "tuple variant Type::Name"
};
template <class A>
constexpr UnitAlt<A> unit(std::string_view name) {
  return {name};
}
template <class A>
constexpr NewtypeAlt<A> newtype(std::string_view name) {
  return {name};
}
template <class A>
constexpr EmptyTupleAlt<A> empty_tuple(std::string_view name, std::string_view variant_name) {
  return {name, variant_name};
}

namespace detail {
template <class V, std::size_t I, class A, class Access>
void read_alternative(V& out, const UnitAlt<A>&, Access& access, std::string_view) {
  access.unit();
  out.template emplace<I>();
}
template <class V, std::size_t I, class A, class Access>
void read_alternative(V& out, const NewtypeAlt<A>&, Access& access, std::string_view) {
  auto&& content = access.newtype();
  detail::read_into<Codec<A>>(content, out.template emplace<I>());
}
template <class V, std::size_t I, class A, class Access>
void read_alternative(V& out, const EmptyTupleAlt<A>& alt, Access& access, std::string_view type) {
  access.empty_tuple(Expected{"tuple variant ", type, "::", alt.variant_name});
  out.template emplace<I>();
}

// Instantiated once per position, so that a mismatch names the position (I)
// and both types in the compiler's "in instantiation of" note.
template <class V, std::size_t I, class Declared>
constexpr bool alternative_declared() {
  static_assert(std::is_same_v<Declared, std::variant_alternative_t<I, V>>,
                "json: a variant name is declared with the type of another alternative: "
                "the type in json::newtype<A>/unit<A>/empty_tuple<A> must be the "
                "std::variant's alternative at the same position");
  return true;
}
template <class V, class... Alts>
constexpr bool alternatives_declared() {
  static_assert(std::variant_size_v<V> == sizeof...(Alts),
                "json: a choice names every alternative of its std::variant, in order");
  if constexpr (std::variant_size_v<V> == sizeof...(Alts)) {
    return []<std::size_t... I>(std::index_sequence<I...>) {
      return (alternative_declared<V, I, typename Alts::Type>() && ...);
    }(std::index_sequence_for<Alts...>{});
  } else {
    return false;
  }
}
}  // namespace detail

template <class C, class V, class... Alts>
struct Tagged {
  static constexpr std::size_t K = sizeof...(Alts);
  static_assert(detail::alternatives_declared<V, Alts...>());
  std::string_view type_name;
  V C::*member;
  std::tuple<Alts...> alts;
  std::array<std::string_view, K> names;

  constexpr Tagged(std::string_view t, V C::*m, Alts... a)
      : type_name(t), member(m), alts(a...), names{a.name...} {
    detail::require_plain_names(names);
  }

  static constexpr std::size_t stated_members = reflect::kUncounted;
  static constexpr std::size_t named_members() { return 1; }
  static constexpr bool members_distinct() { return true; }

  template <class Src>
  C read(Src& src) const {
    C out{};
    read_into(src, out);
    return out;
  }
  template <class Src>
  void read_into(Src& src, C& out) const {
    src.read_enum(names, [&](std::size_t index, auto& access) {
      detail::dispatch_index<K>(index, [&](auto I) {
        detail::read_alternative<V, I>(out.*member, std::get<I>(alts), access, type_name);
      });
      return true;
    });
  }

  void write(Writer& w, const C& c) const {
    const V& v = c.*member;
    detail::dispatch_index<K>(v.index(), [&](auto I) {
      const auto& alt = std::get<I>(alts);
      using AltT = std::remove_cvref_t<decltype(alt)>;
      if constexpr (AltT::kind == AltKind::Unit) {
        w.name(alt.name);
      } else {
        w.begin_object();
        w.name_key(alt.name);
        if constexpr (AltT::kind == AltKind::Newtype) {
          Codec<std::variant_alternative_t<I, V>>::write(w, std::get<I>(v));
        } else {
          w.begin_array();
          w.end_array();
        }
        w.end_object();
      }
    });
  }
};

template <class C, class V, class... Alts>
constexpr auto tagged(std::string_view type_name, V C::*member, Alts... alts) {
  return Tagged<C, V, Alts...>(type_name, member, alts...);
}

// A plain enumeration: enumerator i is written as names[i].
template <class E, std::size_t K>
struct Names {
  std::string_view type_name;
  std::array<std::string_view, K> names;

  template <class Src>
  E read(Src& src) const {
    return src.read_enum(names, [](std::size_t index, auto& access) {
      access.unit();
      return static_cast<E>(index);
    });
  }
  void write(Writer& w, E e) const { w.name(names[static_cast<std::size_t>(e)]); }
  constexpr std::string_view name_of(E e) const { return names[static_cast<std::size_t>(e)]; }
};

template <class E, class... S>
constexpr Names<E, sizeof...(S)> names(std::string_view type_name, S... n) {
  detail::require_plain_names(std::array{std::string_view(n)...});
  return {type_name, {std::string_view(n)...}};
}

// Adjacently tagged: read from the buffered value.
template <class C, class V, class... Alts>
struct Adjacent {
  static constexpr std::size_t K = sizeof...(Alts);
  static_assert(detail::alternatives_declared<V, Alts...>());
  std::string_view type_name;
  std::string_view tag_key;
  std::string_view content_key;
  V C::*member;
  std::tuple<Alts...> alts;
  std::array<std::string_view, K> names;

  constexpr Adjacent(std::string_view t, std::string_view tk, std::string_view ck, V C::*m,
                     Alts... a)
      : type_name(t), tag_key(tk), content_key(ck), member(m), alts(a...), names{a.name...} {
    detail::require_plain_names(names);
    detail::require_plain_names(std::array{tag_key, content_key});
  }

  static constexpr std::size_t stated_members = reflect::kUncounted;
  static constexpr std::size_t named_members() { return 1; }
  static constexpr bool members_distinct() { return true; }

  template <class Src>
  C read(Src& src) const {
    if constexpr (std::is_same_v<Src, ValueReader>) {
      return read_tree(src);
    } else {
      const Value buffered = src.read_value();
      try {
        ValueReader tree(buffered);
        return read_tree(tree);
      } catch (Error& e) {
        src.fix_position(e);
        throw;
      }
    }
  }

  C read_tree(ValueReader& src) const {
    const Expected expected{"adjacently tagged enum ", type_name};
    return src.read_struct(
        expected,
        [&](ValueReader::MapAccess& map) {
          std::optional<std::size_t> tag;
          const Value* content = nullptr;
          std::string_view key;
          while (map.next_key(key)) {
            if (key == tag_key) {
              if (tag) throw Error::duplicate_field(tag_key);
              tag = map.value().read_enum(names, [](std::size_t index, auto& access) {
                access.unit();
                return index;
              });
            } else if (key == content_key) {
              if (content) throw Error::duplicate_field(content_key);
              content = &map.value().value();
            }
          }
          if (!tag) throw Error::missing_field(tag_key);
          return make(*tag, content);
        },
        [&](ValueReader::SeqAccess& seq) {
          if (!seq.next()) throw Error::invalid_length(0, expected.str());
          const std::size_t index = seq.element().read_variant_name(names);
          if (!seq.next()) throw Error::invalid_length(1, expected.str());
          const Value* content = &seq.element().value();
          return make(index, content);
        });
  }

  C make(std::size_t index, const Value* content) const {
    C out{};
    detail::dispatch_index<K>(index, [&](auto I) {
      using AltT = std::remove_cvref_t<decltype(std::get<I>(alts))>;
      if constexpr (AltT::kind == AltKind::Newtype) {
        if (!content) throw Error::missing_field(content_key);
        (out.*member).template emplace<I>(from_value<std::variant_alternative_t<I, V>>(*content));
      } else {
        if (content && !content->is_null()) {
          throw Error::invalid_type(unexpected_of(*content), "unit");
        }
        (out.*member).template emplace<I>();
      }
    });
    return out;
  }

  void write(Writer& w, const C& c) const {
    const V& v = c.*member;
    w.begin_object();
    w.name_key(tag_key);
    w.name(names[v.index()]);
    detail::dispatch_index<K>(v.index(), [&](auto I) {
      using AltT = std::remove_cvref_t<decltype(std::get<I>(alts))>;
      if constexpr (AltT::kind == AltKind::Newtype) {
        w.name_key(content_key);
        Codec<std::variant_alternative_t<I, V>>::write(w, std::get<I>(v));
      }
    });
    w.end_object();
  }
};

template <class C, class V, class... Alts>
constexpr auto adjacent(std::string_view type_name, std::string_view tag_key,
                        std::string_view content_key, V C::*member, Alts... alts) {
  return Adjacent<C, V, Alts...>(type_name, tag_key, content_key, member, alts...);
}

// Untagged: every alternative of the variant is tried in order.
template <class C, class V>
struct Untagged {
  std::string_view type_name;
  V C::*member;

  static constexpr std::size_t stated_members = reflect::kUncounted;
  static constexpr std::size_t named_members() { return 1; }
  static constexpr bool members_distinct() { return true; }

  // The failure has no position of its own: an enclosing record or list
  // gives it the position where it closes.
  template <class Src>
  C read(Src& src) const {
    if constexpr (std::is_same_v<Src, ValueReader>) {
      return read_tree(src.value());
    } else {
      return read_tree(src.read_value());
    }
  }

  C read_tree(const Value& v) const {
    C out{};
    bool done = false;
    detail::for_each_index<std::variant_size_v<V>>([&](auto I) {
      if (done) return;
      try {
        (out.*member).template emplace<I>(from_value<std::variant_alternative_t<I, V>>(v));
        done = true;
      } catch (const Error&) {
      }
    });
    if (!done) {
      throw Error::custom("data did not match any variant of untagged enum " +
                          std::string(type_name));
    }
    return out;
  }

  void write(Writer& w, const C& c) const {
    std::visit([&](const auto& alt) { Codec<std::remove_cvref_t<decltype(alt)>>::write(w, alt); },
               c.*member);
  }
};

template <class C, class V>
constexpr auto untagged(std::string_view type_name, V C::*member) {
  return Untagged<C, V>{type_name, member};
}

// A value that is kept when it reads as T and otherwise becomes "unknown".
// Reading never fails on well-formed JSON (the value is buffered first; a
// syntax error or the nesting limit still fails the enclosing read).
template <class T>
class Lenient {
 public:
  Lenient() = default;
  Lenient(T known) : known_(std::move(known)) {}  // NOLINT(google-explicit-constructor)
  static Lenient unknown() { return Lenient(); }

  bool is_known() const { return known_.has_value(); }
  const T& known() const { return *known_; }
  T& known() { return *known_; }
  const T* get() const { return known_ ? &*known_ : nullptr; }
  bool operator==(const Lenient&) const = default;

 private:
  std::optional<T> known_;
};

template <class T>
struct Codec<Lenient<T>> {
  template <class Src>
  static Lenient<T> read(Src& src) {
    if constexpr (std::is_same_v<Src, ValueReader>) {
      return from_tree(src.value());
    } else {
      return from_tree(src.read_value());
    }
  }
  static Lenient<T> from_tree(const Value& v) {
    try {
      return Lenient<T>(from_value<T>(v));
    } catch (const Error&) {
      return Lenient<T>::unknown();
    }
  }
  static void write(Writer& w, const Lenient<T>& v) {
    if (v.is_known()) {
      Codec<T>::write(w, v.known());
    } else {
      w.null();
    }
  }
};

}  // namespace tzr::json
