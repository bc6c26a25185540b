#pragma once
// The pull reader over JSON text (or bytes, which behave the same: every
// string that is kept, keys included, must be valid UTF-8, else "invalid
// unicode code point"; strings inside skipped values are only checked for
// syntax).
//
// Positions: line is 1-based; column counts the bytes from the start of the
// line up to where the reader stood (so an error detected on a character that
// was just consumed points at that character). Nesting: every array or object
// that is read takes one level from a budget of 128 (the 128th nested one fails
// with "recursion limit exceeded"); values that are skipped do not count and are
// skipped without recursion.
//
// Codecs (codec.hpp) drive the reader through the typed operations below; the
// same operations exist on ValueReader for buffered values, so one codec serves
// both. Failures are thrown as json::Error.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "tzr/json/error.hpp"
#include "tzr/json/value.hpp"

namespace tzr::json {

// What a record or variant reader expects, for "invalid type" and "invalid
// length" messages: the concatenation of up to four parts.
struct Expected {
  std::string_view a{}, b{}, c{}, d{};
  std::string str() const {
    std::string s;
    s.reserve(a.size() + b.size() + c.size() + d.size());
    s += a;
    s += b;
    s += c;
    s += d;
    return s;
  }
};

// A number as the reader classifies it: non-negative integers that fit 64
// bits, negative integers that fit, everything else as a 64-bit float.
struct Number {
  enum class Kind { Unsigned, Signed, Float } kind = Kind::Unsigned;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0;
  Unexpected unexpected() const {
    switch (kind) {
      case Kind::Unsigned: return Unexpected::of_unsigned(u);
      case Kind::Signed: return Unexpected::of_signed(i);
      case Kind::Float: break;
    }
    return Unexpected::of_float(f);
  }
};

// Equality of a name read from the input with a schema name, without a
// library call: a record compares each key it reads with its member names,
// and most candidates differ in length or in their first word. Two loads
// that may overlap cover any length from 4 to 16 bytes.
inline bool same_name(std::string_view a, std::string_view b) noexcept {
  const std::size_t n = a.size();
  if (n != b.size()) return false;
  const char* p = a.data();
  const char* q = b.data();
  if (n >= 8) {
    std::size_t i = 0;
    for (; i + 8 < n; i += 8) {
      std::uint64_t x, y;
      std::memcpy(&x, p + i, 8);
      std::memcpy(&y, q + i, 8);
      if (x != y) return false;
    }
    std::uint64_t x, y;
    std::memcpy(&x, p + n - 8, 8);
    std::memcpy(&y, q + n - 8, 8);
    return x == y;
  }
  if (n >= 4) {
    std::uint32_t x0, y0, x1, y1;
    std::memcpy(&x0, p, 4);
    std::memcpy(&y0, q, 4);
    std::memcpy(&x1, p + n - 4, 4);
    std::memcpy(&y1, q + n - 4, 4);
    return x0 == y0 && x1 == y1;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] != q[i]) return false;
  }
  return true;
}

// Integer and float conversions shared by both readers.
template <class I>
constexpr std::string_view integer_name() {
  constexpr bool s = std::is_signed_v<I>;
  switch (sizeof(I)) {
    case 1: return s ? "i8" : "u8";
    case 2: return s ? "i16" : "u16";
    case 4: return s ? "i32" : "u32";
    default: return s ? "i64" : "u64";
  }
}

template <class I>
I integer_from_number(const Number& n) {
  using L = std::numeric_limits<I>;
  switch (n.kind) {
    case Number::Kind::Unsigned:
      if (n.u > static_cast<std::uint64_t>(L::max())) {
        throw Error::invalid_value(Unexpected::of_unsigned(n.u), integer_name<I>());
      }
      return static_cast<I>(n.u);
    case Number::Kind::Signed:
      if constexpr (std::is_unsigned_v<I>) {
        throw Error::invalid_value(Unexpected::of_signed(n.i), integer_name<I>());
      } else {
        if (n.i < static_cast<std::int64_t>(L::min())) {
          throw Error::invalid_value(Unexpected::of_signed(n.i), integer_name<I>());
        }
        return static_cast<I>(n.i);
      }
    case Number::Kind::Float:
      break;
  }
  throw Error::invalid_type(Unexpected::of_float(n.f), integer_name<I>());
}

double f64_from_number(const Number& n);
// Narrows to the nearest 32-bit float; a finite value beyond the 32-bit range
// is refused ("invalid value: floating point `1000...0.0`, expected f32"), since an
// infinite value could not be written back.
float f32_from_number(const Number& n);

class Reader {
 public:
  static constexpr int kDepthBudget = 128;

  explicit Reader(std::string_view input) : data_(input.data()), size_(input.size()) {}
  explicit Reader(std::span<const std::uint8_t> bytes)
      : data_(reinterpret_cast<const char*>(bytes.data())), size_(bytes.size()) {}

  // ---- position and errors -------------------------------------------
  std::size_t index() const noexcept { return index_; }
  Error error_at(std::size_t index, std::string_view description) const;
  // At the current index / one past it (the character being looked at).
  Error error(std::string_view description) const { return error_at(index_, description); }
  Error peek_error(std::string_view description) const {
    return error_at(index_ + 1 < size_ ? index_ + 1 : size_, description);
  }
  // Gives a position-less error the current position.
  void fix_position(Error& e) const;

  // ---- whitespace and single bytes ------------------------------------
  // Skips whitespace; returns the next byte or -1 at the end.
  int peek_ws() noexcept {
    // Compact text has no whitespace at all, so the next byte is usually
    // the answer: one comparison, inline; the loop only past whitespace.
    if (index_ < size_) {
      const auto c = static_cast<unsigned char>(data_[index_]);
      if (c > ' ') return c;
    }
    return skip_ws();
  }
  int peek() const noexcept {
    return index_ < size_ ? static_cast<unsigned char>(data_[index_]) : -1;
  }
  void eat() noexcept { ++index_; }

  // The whole input must have been read: only whitespace may follow.
  void end();

  // ---- nesting budget -------------------------------------------------
  void enter() {
    if (--remaining_depth_ == 0) throw peek_error(message::recursion_limit);
  }
  void leave() noexcept { ++remaining_depth_; }

  // ---- typed reads (each skips leading whitespace) ------------------------
  std::string read_string();  // expecting "a string"
  void read_string_into(std::string& out);
  // A string used for matching only (keys, variant names): a view that stays
  // valid until the next read.
  std::string_view read_str_view(const Expected& expected);
  bool read_bool();
  template <class I>
  I read_integer() {
    Number n = read_number(integer_name<I>());
    try {
      return integer_from_number<I>(n);
    } catch (Error& e) {
      fix_position(e);
      throw;
    }
  }
  double read_f64();
  float read_f32();
  // For optional values: consumes a null and returns true, otherwise leaves
  // the value in place and returns false.
  bool read_null_if_present();
  // A unit value: null only (expecting "unit" unless told otherwise).
  void read_unit(std::string_view expected = "unit");
  Value read_value();
  void skip_value();

  // ---- structure ----------------------------------------------------------
  class SeqAccess {
   public:
    explicit SeqAccess(Reader& r) : r_(r) {}
    // Moves to the next element; false when the array closes (the ']' is
    // left for the caller). Commas, "trailing comma" and EOF are handled here.
    bool next() {
      return r_.next_member(first_, ']', message::expected_list_comma_or_end,
                            message::eof_list) != kClosed;
    }
    Reader& element() { return r_; }

   private:
    Reader& r_;
    bool first_ = true;
  };

  class MapAccess {
   public:
    explicit MapAccess(Reader& r) : r_(r) {}
    // Reads the next key; false when the object closes ('}' left in place).
    bool next_key(std::string_view& key) {
      const int c = r_.next_member(first_, '}', message::expected_object_comma_or_end,
                                   message::eof_object);
      if (c == kClosed) return false;
      if (c != '"') r_.key_error();
      r_.eat();
      key = r_.parse_str();
      return true;
    }
    // Reads the ':' and hands the reader over for the value.
    Reader& value() {
      r_.parse_colon();
      return r_;
    }
    void skip_value() {
      r_.parse_colon();
      r_.skip_value();
    }

   private:
    Reader& r_;
    bool first_ = true;
  };

  // A record: '{' → on_map(MapAccess&), '[' → on_seq(SeqAccess&), anything
  // else → invalid type against `expected`. After the visitor, the array or
  // object must close ("trailing characters"/"trailing comma"); an error the
  // visitor raised without a position gets the position reached after that
  // closing attempt.
  template <class OnMap, class OnSeq>
  auto read_struct(const Expected& expected, OnMap&& on_map, OnSeq&& on_seq);
  // A sequence of any length: '[' → on_seq(SeqAccess&).
  template <class OnSeq>
  auto read_seq(const Expected& expected, OnSeq&& on_seq);
  // A map with string keys: '{' → on_map(MapAccess&).
  template <class OnMap>
  auto read_map(const Expected& expected, OnMap&& on_map);

  // Externally tagged choice. `on_variant(index, access)` reads the content
  // through `access` (VariantAccess), which knows whether the tag came as an
  // object key or as a bare string.
  class VariantAccess {
   public:
    VariantAccess(Reader& r, bool bare) : r_(r), bare_(bare) {}
    bool bare() const { return bare_; }
    void unit();
    // The reader positioned at a newtype variant's content.
    Reader& newtype();
    // An alternative written as an empty array, e.g. {"raw":[]}.
    void empty_tuple(const Expected& expected);

   private:
    Reader& r_;
    bool bare_;
  };
  template <class OnVariant>
  auto read_enum(std::span<const std::string_view> names, OnVariant&& on_variant);

  // Reads a variant name (deserialize_identifier): a string that must be one
  // of `names`; returns its index.
  std::size_t read_variant_name(std::span<const std::string_view> names);

  void parse_colon() {
    // The colon mostly follows the key's closing quote directly.
    if (index_ < size_ && data_[index_] == ':') {
      ++index_;
      return;
    }
    const int c = peek_ws();
    if (c != ':') colon_error(c);
    eat();
  }
  [[noreturn]] void colon_error(int c);
  [[noreturn]] void key_error();

  std::string_view input() const { return {data_, size_}; }

 private:
  friend class SeqAccess;
  friend class MapAccess;

  // peek_ws past whitespace (or at a control byte or the end).
  int skip_ws() noexcept;
  template <class F>
  auto finish(F&& f, void (Reader::*close)());
  // Steps past the separator before the next member of a list or object and
  // returns the character that starts the member, or kClosed at `close`.
  static constexpr int kClosed = -2;
  int next_member(bool& first, char close, std::string_view comma_or_end, std::string_view eof) {
    int c = peek_ws();
    if (c == close) return kClosed;
    if (c == ',' && !first) {
      eat();
      c = peek_ws();
      if (c >= 0 && c != close) return c;
      member_error(true, c, close, comma_or_end, eof);
    }
    if (c >= 0 && first) {
      first = false;
      return c;
    }
    member_error(false, c, close, comma_or_end, eof);
  }
  [[noreturn]] void member_error(bool after_comma, int c, char close, std::string_view comma_or_end,
                                 std::string_view eof);
  // Consume the opening bracket and read the contents through an accessor.
  template <class OnSeq>
  auto enter_seq(OnSeq&& on_seq);
  template <class OnMap>
  auto enter_map(OnMap&& on_map);
  // The error for a value that is no array or object where one was expected
  // (`c` is the peeked character, negative at the end of input).
  Error not_a_container(int c, const Expected& expected) {
    return c < 0 ? peek_error(message::eof_value) : peek_invalid_type(expected);
  }
  void end_seq();
  void end_map();

  // The value at the cursor is of the wrong kind: reads it (scalars) and
  // builds the invalid-type error, positioned.
  Error peek_invalid_type(const Expected& expected);
  Number read_number(std::string_view expected);
  Number parse_number(bool positive);
  void parse_ident(std::string_view rest);
  // After the opening quote: the string's contents into a view (into the
  // input when it has no escapes, else into scratch_), UTF-8 checked.
  std::string_view parse_str() {
    // Most strings are short and plain: their first special byte is the
    // closing quote.
    const std::size_t i = skip_plain(index_);
    if (i < size_ && data_[i] == '"') {
      const std::string_view text(data_ + index_, i - index_);
      index_ = i + 1;
      return text;
    }
    return parse_str_slow(i);
  }
  // From i, eight bytes at a time: the position of the first quote,
  // backslash, control character or non-ASCII byte, or where fewer than
  // eight bytes remain. Only the lowest flag of a word is trusted (flags
  // above it may be spurious borrows).
  std::size_t skip_plain(std::size_t i) const {
    while (i + 8 <= size_) {
      std::uint64_t w;
      std::memcpy(&w, data_ + i, 8);
      const std::uint64_t stops = string_stops(w);
      if (stops != 0) return i + (static_cast<std::size_t>(std::countr_zero(stops)) >> 3);
      i += 8;
    }
    return i;
  }
  // The general case, continuing the scan at `from` (no special byte lies
  // between the opening quote and it).
  std::string_view parse_str_slow(std::size_t from);
  // Flags (0x80 in the byte) of the bytes of `w` that are a quote, a
  // backslash, below 0x20 or above 0x7F; exact up to the lowest flag.
  static std::uint64_t string_stops(std::uint64_t w) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    const std::uint64_t quote = w ^ (kOnes * '"');
    const std::uint64_t backslash = w ^ (kOnes * '\\');
    return (((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) |
            ((w - kOnes * 0x20) & ~w) | w) &
           kHigh;
  }
  void ignore_str();
  void ignore_number();
  Value read_value_after_colon(MapAccess& map);
  void parse_escape(std::string& out);
  std::uint16_t decode_hex_escape();

  const char* data_;
  std::size_t size_;
  std::size_t index_ = 0;
  int remaining_depth_ = kDepthBudget;
  std::string scratch_;
};

// ---- template implementations ----------------------------------------------

template <class F>
auto Reader::finish(F&& f, void (Reader::*close)()) {
  // The value is built in place (no optional, no moves): containers of
  // records would otherwise be moved once per level of nesting.
  using R = decltype(f());
  R result = [&]() -> R {
    try {
      return f();
    } catch (Error& e) {
      // The container is still closed so that an error without a position
      // of its own takes the position where the container ends; a second
      // error from the closing is not reported.
      leave();
      try {
        (this->*close)();
      } catch (Error&) {
      }
      fix_position(e);
      throw;
    }
  }();
  leave();
  try {
    (this->*close)();
  } catch (Error& e) {
    fix_position(e);
    throw;
  }
  return result;
}

template <class OnSeq>
auto Reader::enter_seq(OnSeq&& on_seq) {
  enter();
  eat();
  SeqAccess seq(*this);
  return finish([&] { return on_seq(seq); }, &Reader::end_seq);
}

template <class OnMap>
auto Reader::enter_map(OnMap&& on_map) {
  enter();
  eat();
  MapAccess map(*this);
  return finish([&] { return on_map(map); }, &Reader::end_map);
}

template <class OnMap, class OnSeq>
auto Reader::read_struct(const Expected& expected, OnMap&& on_map, OnSeq&& on_seq) {
  const int c = peek_ws();
  if (c == '[') return enter_seq(on_seq);
  if (c == '{') return enter_map(on_map);
  throw not_a_container(c, expected);
}

template <class OnSeq>
auto Reader::read_seq(const Expected& expected, OnSeq&& on_seq) {
  const int c = peek_ws();
  if (c == '[') return enter_seq(on_seq);
  throw not_a_container(c, expected);
}

template <class OnMap>
auto Reader::read_map(const Expected& expected, OnMap&& on_map) {
  const int c = peek_ws();
  if (c == '{') return enter_map(on_map);
  throw not_a_container(c, expected);
}

template <class OnVariant>
auto Reader::read_enum(std::span<const std::string_view> names, OnVariant&& on_variant) {
  using R = decltype(on_variant(std::size_t{}, std::declval<VariantAccess&>()));
  const int c = peek_ws();
  if (c == '"') {
    const std::size_t index = read_variant_name(names);
    VariantAccess access(*this, true);
    return on_variant(index, access);
  }
  if (c != '{') {
    if (c < 0) throw peek_error(message::eof_value);
    throw peek_error(message::expected_value);
  }
  // One named result per function, so that it is built in place.
  auto in_object = [&]() -> R {
    enter();
    eat();
    R result = [&]() -> R {
      try {
        const std::size_t index = read_variant_name(names);
        parse_colon();
        VariantAccess access(*this, false);
        return on_variant(index, access);
      } catch (...) {
        leave();
        throw;
      }
    }();
    leave();
    const int close = peek_ws();
    if (close == '}') {
      eat();
      return result;
    }
    if (close < 0) throw error(message::eof_object);
    throw error(message::expected_value);
  };
  return in_object();
}

}  // namespace tzr::json
