#pragma once
// The one generic implementation of size, encoding and decoding for every
// message declared with schema.hpp.
//
//   encoded_size(m)                 exact size of m's encoding (no prefix)
//   encode_message(m)               m's encoding, without a prefix
//   encode_with_length_prefix(m)    varint of the size, then the encoding;
//                                   allocated once at the final length
//   decode_with_length_prefix<T>(b) reads one framed T from the start of b;
//                                   bytes after it are ignored; throws
//                                   DecodeError
//
// Writing: ascending tags (a choice at its lowest tag); a plain scalar, string
// or bytes field only when not at its default (a float only when != 0, so
// -0.0 is left out and NaN written); a field with presence, a present message
// and a set choice always, even when empty; a repeated field one occurrence
// per element, defaults included; a map one entry per key in byte order of
// the keys, an entry leaving out an empty key and a default value.
//
// Reading follows the standard merge rules: a later scalar, string or bytes
// occurrence replaces the earlier value; a message field is created with
// defaults and merged into; a repeated field appends; a choice merges into the
// variant it already holds or is replaced by a fresh variant decoded from
// defaults. Tags a message does not define are skipped and not kept.
//
// Sizes of nested messages are measured once, in writing order, into a side
// table that the writer then consumes, so that encoding is linear in the size
// of the value and nothing is written twice.
//
// Nothing here recurses deeper than the nesting of the message types
// themselves when writing, and than the fixed decoding depth when reading.

#include <bit>
#include <memory>
#include <cstring>
#include <span>
#include <utility>

#include "tzr/proto/schema.hpp"

namespace tzr::proto {

namespace detail {

template <class T>
constexpr auto checked_schema() {
  constexpr auto schema = T::proto_schema();
  static_assert(members_distinct(schema), "proto: the message declaration lists one member twice");
  return schema;
}

template <class T>
inline constexpr auto schema_of = checked_schema<T>();

template <class T>
inline constexpr std::size_t field_count_of = std::tuple_size_v<decltype(schema_of<T>.fields)>;

template <class T>
inline constexpr auto write_order_of = write_order(schema_of<T>);

// Sizes of nested messages and map entries, in writing order. Small messages
// fit the inline slots; larger ones grow a heap array by doubling.
class SizeTable {
 public:
  SizeTable() = default;
  SizeTable(const SizeTable&) = delete;
  SizeTable& operator=(const SizeTable&) = delete;

  std::size_t reserve_slot() {
    if (count_ == capacity_) grow();
    return count_++;
  }
  void set(std::size_t slot, std::size_t size) { data_[slot] = size; }
  std::size_t next() { return data_[cursor_++]; }

 private:
  void grow() {
    std::unique_ptr<std::size_t[]> bigger(new std::size_t[capacity_ * 2]);
    std::memcpy(bigger.get(), data_, count_ * sizeof(std::size_t));
    heap_ = std::move(bigger);
    data_ = heap_.get();
    capacity_ *= 2;
  }

  std::size_t inline_[64];
  std::unique_ptr<std::size_t[]> heap_;
  std::size_t* data_ = inline_;
  std::size_t count_ = 0;
  std::size_t capacity_ = 64;
  std::size_t cursor_ = 0;
};

template <class V>
constexpr bool is_default(const V& v) {
  if constexpr (std::is_same_v<V, bool>) {
    return !v;
  } else if constexpr (std::is_same_v<V, float>) {
    return v == 0.0f;
  } else if constexpr (Enumeration<V>) {
    return static_cast<std::int32_t>(v) == 0;
  } else if constexpr (Scalar<V>) {
    return v == 0;
  } else {
    return v.empty();
  }
}

template <class V>
constexpr std::uint64_t varint_value(V v) {
  if constexpr (std::is_same_v<V, bool>) {
    return v ? 1 : 0;
  } else if constexpr (Enumeration<V> || std::is_same_v<V, std::int32_t>) {
    // Negative numbers are sign-extended to 64 bits, taking ten bytes.
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(v)));
  } else {
    return static_cast<std::uint64_t>(v);
  }
}

template <Message T>
std::size_t body_size(const T& m, SizeTable& table);
template <Message T>
void write_body(const T& m, Writer& w, SizeTable& table);

// Size of one occurrence's value, without its key.
template <class V>
std::size_t value_size(const V& v, SizeTable& table) {
  if constexpr (std::is_same_v<V, float>) {
    return 4;
  } else if constexpr (Scalar<V>) {
    return varint_size(varint_value(v));
  } else if constexpr (Text<V> || ByteString<V>) {
    return varint_size(v.size()) + v.size();
  } else {
    static_assert(Message<V>, "unsupported field type");
    const std::size_t slot = table.reserve_slot();
    const std::size_t size = body_size(v, table);
    table.set(slot, size);
    return varint_size(size) + size;
  }
}

template <class V>
void write_value(const V& v, Writer& w, SizeTable& table) {
  if constexpr (std::is_same_v<V, float>) {
    w.fixed32(std::bit_cast<std::uint32_t>(v));
  } else if constexpr (Scalar<V>) {
    w.varint(varint_value(v));
  } else if constexpr (Text<V> || ByteString<V>) {
    w.varint(v.size());
    w.raw(v.data(), v.size());
  } else {
    w.varint(table.next());
    write_body(v, w, table);
  }
}

template <class Map>
bool skip_map_value(const typename Map::mapped_type& value) {
  using V = typename Map::mapped_type;
  if constexpr (Message<V>) {
    return value == V{};
  } else {
    return is_default(value);
  }
}

template <class Map>
std::size_t map_size(std::uint32_t tag, const Map& map, SizeTable& table) {
  using V = typename Map::mapped_type;
  std::size_t total = 0;
  for (const auto& [key, value] : map) {
    const std::size_t slot = table.reserve_slot();
    std::size_t entry = 0;
    if (!key.empty()) entry += 1 + value_size(key, table);
    if (!skip_map_value<Map>(value)) entry += 1 + value_size<V>(value, table);
    table.set(slot, entry);
    total += key_size(tag) + varint_size(entry) + entry;
  }
  return total;
}

template <class Map>
void write_map(std::uint32_t tag, const Map& map, Writer& w, SizeTable& table) {
  using V = typename Map::mapped_type;
  for (const auto& [key, value] : map) {
    w.key(tag, WireType::LengthDelimited);
    w.varint(table.next());
    if (!key.empty()) {
      w.key(1, WireType::LengthDelimited);
      write_value(key, w, table);
    }
    if (!skip_map_value<Map>(value)) {
      w.key(2, wire_type_of<V>());
      write_value<V>(value, w, table);
    }
  }
}

template <class Struct, class Member, std::size_t N>
std::size_t field_size(const Struct& m, const Oneof<Struct, Member, N>& d, SizeTable& table) {
  const Member& v = m.*(d.member);
  std::size_t size = 0;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (void)((v.index() == I + 1 ? (size = key_size(d.variants[I].tag) +
                                         value_size(std::get<I + 1>(v), table),
                                  true)
                               : false) ||
           ...);
  }(std::make_index_sequence<N>{});
  return size;
}

template <class Struct, class Member>
std::size_t field_size(const Struct& m, const Field<Struct, Member>& d, SizeTable& table) {
  const Member& v = m.*(d.member);
  if constexpr (IsOptional<Member>::value) {
    return v ? key_size(d.tag) + value_size(*v, table) : 0;
  } else if constexpr (IsMap<Member>::value) {
    return map_size(d.tag, v, table);
  } else if constexpr (IsVector<Member>::value && !ByteString<Member>) {
    std::size_t total = 0;
    for (const auto& e : v) total += key_size(d.tag) + value_size(e, table);
    return total;
  } else {
    return is_default(v) ? 0 : key_size(d.tag) + value_size(v, table);
  }
}

template <class Struct, class Member, std::size_t N>
void write_field(const Struct& m, const Oneof<Struct, Member, N>& d, Writer& w, SizeTable& table) {
  const Member& v = m.*(d.member);
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    using Alternatives = std::tuple<std::variant_alternative_t<I + 1, Member>...>;
    (void)((v.index() == I + 1
                ? (w.key(d.variants[I].tag, wire_type_of<std::tuple_element_t<I, Alternatives>>()),
                   write_value(std::get<I + 1>(v), w, table), true)
                : false) ||
           ...);
  }(std::make_index_sequence<N>{});
}

template <class Struct, class Member>
void write_field(const Struct& m, const Field<Struct, Member>& d, Writer& w, SizeTable& table) {
  const Member& v = m.*(d.member);
  if constexpr (IsOptional<Member>::value) {
    if (v) {
      w.key(d.tag, wire_type_of<typename Member::value_type>());
      write_value(*v, w, table);
    }
  } else if constexpr (IsMap<Member>::value) {
    write_map(d.tag, v, w, table);
  } else if constexpr (IsVector<Member>::value && !ByteString<Member>) {
    for (const auto& e : v) {
      w.key(d.tag, wire_type_of<typename Member::value_type>());
      write_value(e, w, table);
    }
  } else {
    if (!is_default(v)) {
      w.key(d.tag, wire_type_of<Member>());
      write_value(v, w, table);
    }
  }
}

template <Message T>
std::size_t body_size(const T& m, SizeTable& table) {
  constexpr auto& schema = schema_of<T>;
  constexpr auto& order = write_order_of<T>;
  std::size_t size = 0;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((size += field_size(m, std::get<order[I]>(schema.fields), table)), ...);
  }(std::make_index_sequence<field_count_of<T>>{});
  return size;
}

template <Message T>
void write_body(const T& m, Writer& w, SizeTable& table) {
  constexpr auto& schema = schema_of<T>;
  constexpr auto& order = write_order_of<T>;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (write_field(m, std::get<order[I]>(schema.fields), w, table), ...);
  }(std::make_index_sequence<field_count_of<T>>{});
}

// ---------------------------------------------------------------------------
// Decoding.
//
// Every message type gets, at compile time, a table from tag to slot (a plain
// field, or one variant of a choice), so that a key finds its member with one
// indexed load however many fields the message has; the reading of every slot
// is compiled into the message's own loop. A repeated field is sized once,
// from the occurrences of its tag in the message's bytes, before its first
// element is added.
//
// A failure is thrown as DecodeError and each field it leaves adds its pair on
// the way out: the error stack costs nothing while decoding succeeds. Since a
// failure drops the whole message, values are built in place, never in a
// scratch value that is moved in afterwards.

template <Message T>
void decode_message_fields(T& m, Reader& in, const std::uint8_t* end, int depth);

// Reads one occurrence into `out`, merging where the rules say so.
template <class V>
void read_value(V& out, WireType type, Reader& in, int depth) {
  if constexpr (std::is_same_v<V, float>) {
    check_wire_type(type, WireType::ThirtyTwoBit);
    if (in.remaining() < 4) fail("buffer underflow");
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(in.pos[i]) << (8 * i);
    in.pos += 4;
    out = std::bit_cast<float>(bits);
  } else if constexpr (Scalar<V>) {
    check_wire_type(type, WireType::Varint);
    const std::uint64_t raw = read_varint(in);
    if constexpr (std::is_same_v<V, bool>) {
      out = raw != 0;
    } else if constexpr (Enumeration<V>) {
      out = static_cast<V>(static_cast<std::int32_t>(static_cast<std::uint32_t>(raw)));
    } else {
      out = static_cast<V>(raw);  // 32-bit kinds keep the low 32 bits
    }
  } else if constexpr (Text<V>) {
    check_wire_type(type, WireType::LengthDelimited);
    const std::size_t length = read_length(in);
    if (!is_valid_utf8(in.pos, length)) fail("invalid string value: data is not UTF-8 encoded");
    // From a char pointer and a length: one allocation at the final size (a
    // pair of byte iterators would build a temporary string first).
    out.assign(reinterpret_cast<const char*>(in.pos), length);
    in.pos += length;
  } else if constexpr (ByteString<V>) {
    check_wire_type(type, WireType::LengthDelimited);
    const std::size_t length = read_length(in);
    out.assign(in.pos, in.pos + length);
    in.pos += length;
  } else {
    check_wire_type(type, WireType::LengthDelimited);
    if (depth == 0) fail("recursion limit reached");
    const std::size_t length = read_length(in);
    decode_message_fields(out, in, in.pos + length, depth - 1);
  }
}

template <class Map>
void read_map_entry(Map& map, WireType type, Reader& in, int depth) {
  using V = typename Map::mapped_type;
  check_wire_type(type, WireType::LengthDelimited);
  if (depth == 0) fail("recursion limit reached");
  const std::size_t length = read_length(in);
  const std::uint8_t* end = in.pos + length;
  std::string key;
  V value{};
  while (in.pos < end) {
    const Key k = read_key(in);
    if (k.tag == 1) {
      read_value(key, k.type, in, depth - 1);
    } else if (k.tag == 2) {
      read_value(value, k.type, in, depth - 1);
    } else {
      skip_unknown_field(k.type, k.tag, in, depth - 1);
    }
  }
  if (in.pos != end) fail("delimited length exceeded");
  map.insert_or_assign(std::move(key), std::move(value));
}

// One entry of a message's dispatch: a plain field, or one variant of a
// choice, with its tag and the field name that a failure inside it reports.
struct Slot {
  static constexpr std::size_t kNoVariant = static_cast<std::size_t>(-1);

  std::uint32_t tag = 0;
  std::size_t field = 0;
  std::size_t variant = kNoVariant;
  const char* name = nullptr;
};

template <class D>
struct SlotCount : std::integral_constant<std::size_t, 1> {};
template <class S, class M, std::size_t N>
struct SlotCount<Oneof<S, M, N>> : std::integral_constant<std::size_t, N> {};

template <Message T>
inline constexpr std::size_t slot_count_of =
    []<std::size_t... I>(std::index_sequence<I...>) {
      using Fields = std::remove_cvref_t<decltype(schema_of<T>.fields)>;
      return (std::size_t{0} + ... + SlotCount<std::tuple_element_t<I, Fields>>::value);
    }(std::make_index_sequence<field_count_of<T>>{});

// The slots of T in declaration order.
template <Message T>
constexpr auto make_slots() {
  std::array<Slot, slot_count_of<T>> slots{};
  std::size_t next = 0;
  const auto add = [&]<std::size_t I>(std::integral_constant<std::size_t, I>) {
    const auto& d = std::get<I>(schema_of<T>.fields);
    if constexpr (IsOneofDescriptor<std::remove_cvref_t<decltype(d)>>::value) {
      for (std::size_t j = 0; j < d.variants.size(); ++j) {
        slots[next++] = Slot{d.variants[j].tag, I, j, d.name};
      }
    } else {
      slots[next++] = Slot{d.tag, I, Slot::kNoVariant, d.name};
    }
  };
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (add(std::integral_constant<std::size_t, I>{}), ...);
  }(std::make_index_sequence<field_count_of<T>>{});
  return slots;
}

template <Message T>
inline constexpr auto slots_of = make_slots<T>();

template <Message T>
constexpr bool tags_are_distinct_and_positive() {
  const auto& slots = slots_of<T>;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (slots[i].tag == 0) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (slots[j].tag == slots[i].tag) return false;
    }
  }
  return true;
}

// Tags below this bound find their slot in a dense table; larger ones (none
// of the platform's messages has one) in a short list beside it.
inline constexpr std::uint32_t kDenseTagLimit = 256;

template <Message T>
constexpr std::size_t dense_size() {
  std::uint32_t top = 0;
  for (const auto& s : slots_of<T>) {
    if (s.tag < kDenseTagLimit && s.tag > top) top = s.tag;
  }
  return top + 1;
}

template <Message T>
constexpr std::size_t sparse_size() {
  std::size_t n = 0;
  for (const auto& s : slots_of<T>) n += s.tag >= kDenseTagLimit ? 1 : 0;
  return n;
}

// Tag -> 1 + slot index, 0 for a tag that T does not define.
template <Message T>
struct SlotTable {
  std::array<std::uint8_t, dense_size<T>()> dense{};
  std::array<std::pair<std::uint32_t, std::uint8_t>, sparse_size<T>()> sparse{};
};

template <Message T>
constexpr SlotTable<T> make_slot_table() {
  static_assert(tags_are_distinct_and_positive<T>(), "the tags of a message are distinct and >= 1");
  static_assert(slot_count_of<T> < 255, "a message has at most 254 tags");
  SlotTable<T> table{};
  std::size_t next = 0;
  for (std::size_t i = 0; i < slots_of<T>.size(); ++i) {
    const auto number = static_cast<std::uint8_t>(i + 1);
    const std::uint32_t tag = slots_of<T>[i].tag;
    if (tag < kDenseTagLimit) {
      table.dense[tag] = number;
    } else {
      table.sparse[next++] = {tag, number};
    }
  }
  return table;
}

template <Message T>
inline constexpr SlotTable<T> slot_table_of = make_slot_table<T>();

template <Message T>
inline std::size_t slot_number(std::uint32_t tag) noexcept {
  constexpr auto& table = slot_table_of<T>;
  if (tag < table.dense.size()) return table.dense[tag];
  for (const auto& [sparse_tag, number] : table.sparse) {
    if (sparse_tag == tag) return number;
  }
  return 0;
}

// Reads one occurrence of slot S of T, its key already read; `end` is the
// end of T's bytes.
template <Message T, std::size_t S>
inline void read_slot(T& m, WireType type, Reader& in, const std::uint8_t* end, int depth) {
  constexpr Slot slot = slots_of<T>[S];
  constexpr auto& d = std::get<slot.field>(schema_of<T>.fields);
  auto& v = m.*(d.member);
  using Member = std::remove_reference_t<decltype(v)>;
  if constexpr (slot.variant != Slot::kNoVariant) {
    // The variant already held is merged into; any other is replaced by a
    // fresh value read from defaults. Replacing before reading cannot be told
    // apart from replacing after a successful read, as a failed read drops
    // the whole message.
    constexpr std::size_t index = slot.variant + 1;
    if (v.index() != index) v.template emplace<index>();
    read_value(*std::get_if<index>(&v), type, in, depth);
  } else if constexpr (IsOptional<Member>::value) {
    if (!v) v.emplace();
    read_value(*v, type, in, depth);
  } else if constexpr (IsMap<Member>::value) {
    read_map_entry(v, type, in, depth);
  } else if constexpr (IsVector<Member>::value && !ByteString<Member>) {
    // Lists hold strings, bytes or messages, all length-delimited.
    if (v.empty() && type == WireType::LengthDelimited) v.reserve(count_repeated(in, end, d.tag));
    v.emplace_back();
    read_value(v.back(), type, in, depth);
  } else {
    read_value(v, type, in, depth);
  }
}

// Reads one occurrence of the slot numbered `number` (1-based) of T.
template <Message T>
inline void read_slot_numbered(std::size_t number, T& m, WireType type, Reader& in,
                               const std::uint8_t* end, int depth) {
  [&]<std::size_t... S>(std::index_sequence<S...>) {
    (void)((number == S + 1 && (read_slot<T, S>(m, type, in, end, depth), true)) || ...);
  }(std::make_index_sequence<slot_count_of<T>>{});
}

template <Message T>
void decode_message_fields(T& m, Reader& in, const std::uint8_t* end, int depth) {
  while (in.pos < end) {
    const Key k = read_key(in);
    const std::size_t number = slot_number<T>(k.tag);
    if (number == 0) {
      skip_unknown_field(k.type, k.tag, in, depth);
      continue;
    }
    try {
      read_slot_numbered(number, m, k.type, in, end, depth);
    } catch (DecodeError& e) {
      e.push(schema_of<T>.name, slots_of<T>[number - 1].name);
      throw;
    }
  }
  if (in.pos != end) fail("delimited length exceeded");
}

}  // namespace detail

template <Message T>
std::size_t encoded_size(const T& m) {
  detail::SizeTable table;
  return detail::body_size(m, table);
}

template <Message T>
Bytes encode_message(const T& m) {
  detail::SizeTable table;
  const std::size_t size = detail::body_size(m, table);
  Bytes out(size);
  Writer w{out.data()};
  detail::write_body(m, w, table);
  return out;
}

template <Message T>
Bytes encode_with_length_prefix(const T& m) {
  detail::SizeTable table;
  const std::size_t size = detail::body_size(m, table);
  Bytes out(varint_size(size) + size);
  Writer w{out.data()};
  w.varint(size);
  detail::write_body(m, w, table);
  return out;
}

// ---------------------------------------------------------------------------
// Fields written while their contents are produced. A repeated message field
// is encoded one element at a time (key, length, body) as the elements come,
// each dropped once appended, so that a long list never exists as values. The
// message is then written with those bytes in their field's place:
//
//   EncodedOccurrences<&Commit::modifications> first, second;
//   first.append(modification);             // the value may go now
//   Bytes framed = encode_with_length_prefix(commit, first, second);
//
// gives the bytes that encode_with_length_prefix(commit) gives when the field
// holds the elements of `first`, then those of `second`, after its own.

namespace detail {

template <class M>
struct MemberPointer;
template <class S, class M>
struct MemberPointer<M S::*> {
  using Owner = S;
  using Type = M;
};

// The position in T's schema of the field declared for `Member`.
template <Message T, auto Member>
constexpr std::size_t field_index_of() {
  std::size_t index = field_count_of<T>;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    const auto check = [&]<std::size_t J>(std::integral_constant<std::size_t, J>) {
      const auto& d = std::get<J>(schema_of<T>.fields);
      if constexpr (std::is_same_v<std::remove_cvref_t<decltype(d.member)>, decltype(Member)>) {
        if (d.member == Member) index = J;
      }
    };
    (check(std::integral_constant<std::size_t, I>{}), ...);
  }(std::make_index_sequence<field_count_of<T>>{});
  return index;
}

// The field of `Owner` that `Member` declares.
template <auto Member>
struct FieldOf {
  using Owner = typename MemberPointer<decltype(Member)>::Owner;
  using Type = typename MemberPointer<decltype(Member)>::Type;
  static constexpr std::size_t kField = field_index_of<Owner, Member>();
  static_assert(kField < field_count_of<Owner>, "the member is a declared field");
  static constexpr std::uint32_t kTag = std::get<kField>(schema_of<Owner>.fields).tag;
};

}  // namespace detail

template <auto Member>
class EncodedOccurrences : public detail::FieldOf<Member> {
  using Field = detail::FieldOf<Member>;

 public:
  using Element = typename Field::Type::value_type;
  static_assert(IsVector<typename Field::Type>::value && Message<Element>,
                "occurrences are those of a repeated message field");

  void append(const Element& element) {
    detail::SizeTable table;
    const std::size_t size = detail::body_size(element, table);
    const std::size_t at = bytes_.size();
    bytes_.resize(at + key_size(Field::kTag) + varint_size(size) + size);
    Writer w{bytes_.data() + at};
    w.key(Field::kTag, WireType::LengthDelimited);
    w.varint(size);
    detail::write_body(element, w, table);
  }

  // The occurrences, keys included.
  std::span<const std::uint8_t> bytes() const noexcept { return bytes_; }
  std::size_t encoded_size() const noexcept { return bytes_.size(); }
  void write(Writer& w) const noexcept { w.raw(bytes_.data(), bytes_.size()); }

  // Frees the bytes (clearing alone would keep their memory).
  void release() noexcept { Bytes().swap(bytes_); }

 private:
  Bytes bytes_;
};

// m's encoding after the varint of its size, each EncodedOccurrences written
// after its field's own elements (those of one field in the order given).
template <Message T, class... Parts>
  requires(sizeof...(Parts) > 0 && (std::is_same_v<typename Parts::Owner, T> && ...))
Bytes encode_with_length_prefix(const T& m, const Parts&... parts) {
  constexpr auto& schema = detail::schema_of<T>;
  constexpr auto& order = detail::write_order_of<T>;
  detail::SizeTable table;
  const std::size_t size =
      detail::body_size(m, table) + (std::size_t{0} + ... + parts.encoded_size());
  Bytes out(varint_size(size) + size);
  Writer w{out.data()};
  w.varint(size);
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    const auto write = [&]<std::size_t J>(std::integral_constant<std::size_t, J>) {
      detail::write_field(m, std::get<order[J]>(schema.fields), w, table);
      ((Parts::kField == order[J] ? parts.write(w) : void()), ...);
    };
    (write(std::integral_constant<std::size_t, I>{}), ...);
  }(std::make_index_sequence<detail::field_count_of<T>>{});
  return out;
}

template <Message T>
T decode_with_length_prefix(std::span<const std::uint8_t> bytes) {
  Reader in{bytes.data(), bytes.data() + bytes.size()};
  const std::size_t length = read_length(in);
  T m{};
  detail::decode_message_fields(m, in, in.pos + length, kOutermostDepth);
  return m;
}

}  // namespace tzr::proto
