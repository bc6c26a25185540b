/*
 * Parses JSON text through one cursor, index_, that only the reads move forward. A typed read
 * looks at the next non-blank byte, picks a parser by it and throws a positioned error when the
 * byte starts another kind of value. Strings come back as views, into the input or into the shared
 * buffer scratch_, so a caller must copy one before its next read. Arrays and objects go through
 * an accessor that stops before the closing bracket, and then end_seq or end_map consumes it. Line
 * and column are worked out only when an error is built, by scanning the text again.
 */
#include "tzr/json/reader.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

namespace tzr::json {
namespace {

// Bytes that end the fast scan of a string: quote, backslash, control.
constexpr auto kStrStop = [] {
  struct Table {
    bool v[256];
  } t{};
  for (int i = 0; i < 0x20; ++i) t.v[i] = true;
  t.v[static_cast<unsigned char>('"')] = true;
  t.v[static_cast<unsigned char>('\\')] = true;
  return t;
}();

// The value of one hex digit, so 'b' gives 11, or -1 for any other character, which
// decode_hex_escape turns into an error.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Encodes one code point in one to four bytes: 0x20AC becomes E2 82 AC. Nothing is checked here.
// parse_escape passes no surrogates, and its joined pairs end at 0x10FFFF, so four bytes are
// enough.
void push_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool valid_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    // ASCII runs, eight bytes at a time.
    while (end - p >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      // A set top bit means that one of the eight bytes is not ASCII. The word is then walked byte
      // by byte from its start, and the fast loop is tried again after each character.
      if (w & 0x8080808080808080ULL) break;
      p += 8;
    }
    if (p == end) break;
    const unsigned char b = *p;
    if (b < 0x80) {
      ++p;
      continue;
    }
    int len;
    // The range allowed for the second byte. It narrows after four lead bytes: E0 needs at least
    // A0 and F0 at least 90 (else overlong), ED at most 9F (else a surrogate), and F4 at most 8F
    // (else above U+10FFFF).
    unsigned char lo = 0x80, hi = 0xBF;
    // C0 and C1 could only start overlong two-byte forms, so the range begins at C2.
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is invalid. This test must come before the reads
    // of p[1] and beyond.
    if (end - p < len) return false;
    if (p[1] < lo || p[1] > hi) return false;
    for (int k = 2; k < len; ++k) {
      if ((p[k] & 0xC0) != 0x80) return false;
    }
    p += len;
  }
  return true;
}

}  // namespace

// Integers beyond 53 bits of precision are rounded to a nearby double. This conversion never
// throws, so read_f64 has no position to add.
double f64_from_number(const Number& n) {
  switch (n.kind) {
    case Number::Kind::Unsigned: return static_cast<double>(n.u);
    case Number::Kind::Signed: return static_cast<double>(n.i);
    case Number::Kind::Float: break;
  }
  return n.f;
}

float f32_from_number(const Number& n) {
  switch (n.kind) {
    case Number::Kind::Unsigned: return static_cast<float>(n.u);
    case Number::Kind::Signed: return static_cast<float>(n.i);
    case Number::Kind::Float: break;
  }
  // Only this branch can leave the range of a float, as the largest 64-bit integer is about
  // 1.8e19. A value such as 1e39 turns into infinity here and is refused.
  const float f = static_cast<float>(n.f);
  if (std::isinf(f)) throw Error::invalid_value(Unexpected::of_float(n.f), "f32");
  return f;
}

// ---- positions ---------------------------------------------------------------

Error Reader::error_at(std::size_t index, std::string_view description) const {
  if (index > size_) index = size_;
  std::size_t start_of_line = 0;
  for (std::size_t i = index; i > 0; --i) {
    if (data_[i - 1] == '\n') {
      start_of_line = i;
      break;
    }
  }
  std::uint64_t line = 1;
  const char* p = data_;
  const char* stop = data_ + start_of_line;
  // An empty text may come without a buffer at all (a null pointer), which
  // memchr must never see, even for a length of zero.
  while (p != stop &&
         (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(stop - p))))) {
    ++line;
    ++p;
  }
  return Error(std::string(description), line, index - start_of_line);
}

void Reader::fix_position(Error& e) const {
  // The first position given to an error wins, so outer containers can call this on every error
  // passing through without hiding where an inner one arose.
  if (e.has_position()) return;
  Error p = error_at(index_, {});
  e.set_position(p.line(), p.column());
}

int Reader::skip_ws() noexcept {
  while (index_ < size_) {
    const auto c = static_cast<unsigned char>(data_[index_]);
    // Control bytes other than the three listed are not whitespace. They are returned like any
    // other byte, and the caller rejects them.
    if (c > ' ' || (c != ' ' && c != '\n' && c != '\t' && c != '\r')) return c;
    ++index_;
  }
  return -1;
}

void Reader::end() {
  if (peek_ws() >= 0) throw peek_error(message::trailing_characters);
}

// ---- scalars -------------------------------------------------------------------

void Reader::parse_ident(std::string_view rest) {
  for (char expected : rest) {
    // The first letter has been consumed by the caller, so rest is "ull" for null. Each byte is
    // consumed before it is compared, which puts the error on the wrong character. What follows
    // the word is left to the next read.
    if (index_ >= size_) throw error(message::eof_value);
    const char c = data_[index_++];
    if (c != expected) throw error(message::expected_ident);
  }
}

std::string Reader::read_string() {
  std::string out;
  read_string_into(out);
  return out;
}

void Reader::read_string_into(std::string& out) {
  const int c = peek_ws();
  if (c == '"') {
    eat();
    // Copies the text, because the view may point into scratch_, which the next string with an
    // escape overwrites.
    out.assign(parse_str());
    return;
  }
  if (c < 0) throw peek_error(message::eof_value);
  throw peek_invalid_type({"a string"});
}

std::string_view Reader::read_str_view(const Expected& expected) {
  const int c = peek_ws();
  if (c == '"') {
    eat();
    return parse_str();
  }
  if (c < 0) throw peek_error(message::eof_value);
  throw peek_invalid_type(expected);
}

bool Reader::read_bool() {
  const int c = peek_ws();
  if (c == 't') {
    eat();
    parse_ident("rue");
    return true;
  }
  if (c == 'f') {
    eat();
    parse_ident("alse");
    return false;
  }
  if (c < 0) throw peek_error(message::eof_value);
  throw peek_invalid_type({"a boolean"});
}

Number Reader::read_number(std::string_view expected) {
  const int c = peek_ws();
  // parse_number expects the cursor after a minus sign but still on the first digit of a positive
  // number, hence the different handling of the two cases.
  if (c == '-') {
    eat();
    return parse_number(false);
  }
  if (is_digit(c)) return parse_number(true);
  if (c < 0) throw peek_error(message::eof_value);
  throw peek_invalid_type({expected});
}

double Reader::read_f64() {
  return f64_from_number(read_number("f64"));
}

float Reader::read_f32() {
  const Number n = read_number("f32");
  // The conversion throws without a position. By now the number has been read, so the error is
  // placed at its end.
  try {
    return f32_from_number(n);
  } catch (Error& e) {
    fix_position(e);
    throw;
  }
}

Number Reader::parse_number(bool positive) {
  // Start of the number's text including any minus sign, since std::from_chars reads the sign
  // itself.
  const std::size_t start = positive ? index_ : index_ - 1;
  if (index_ >= size_) throw error(message::eof_value);
  const char first = data_[index_++];
  std::uint64_t significand = 0;
  bool is_float = false;
  if (first == '0') {
    // A zero may not be followed by another digit, so "01" is refused while "0", "0.5" and "0e1"
    // pass.
    if (is_digit(peek())) throw peek_error(message::invalid_number);
  } else if (first >= '1' && first <= '9') {
    significand = static_cast<std::uint64_t>(first - '0');
    while (is_digit(peek())) {
      const auto digit = static_cast<std::uint64_t>(data_[index_] - '0');
      // Tests before multiplying, so the sum cannot wrap. For 18446744073709551616 the last step
      // has 1844674407370955161 against a limit of 1844674407370955160, and the number becomes a
      // float. Later digits are only stepped over, as the text is converted again below.
      if (!is_float && significand > (UINT64_MAX - digit) / 10) is_float = true;  // past 64 bits
      if (!is_float) significand = significand * 10 + digit;
      ++index_;
    }
  } else {
    throw error(message::invalid_number);
  }
  if (peek() == '.') {
    ++index_;
    bool any = false;
    while (is_digit(peek())) {
      ++index_;
      any = true;
    }
    if (!any) {
      // "1." at the end of the input is reported as an unexpected end, "1.x" as an invalid number.
      throw peek_error(peek() < 0 ? message::eof_value : message::invalid_number);
    }
    is_float = true;
  }
  if (peek() == 'e' || peek() == 'E') {
    ++index_;
    if (peek() == '+' || peek() == '-') ++index_;
    if (index_ >= size_) throw error(message::eof_value);
    if (!is_digit(data_[index_++])) throw error(message::invalid_number);
    while (is_digit(peek())) ++index_;
    is_float = true;
  }
  Number n;
  if (!is_float) {
    if (positive) {
      n.kind = Number::Kind::Unsigned;
      n.u = significand;
    } else if (significand == 0 || significand > (std::uint64_t{1} << 63)) {
      // Minus zero is kept as a float because an integer would lose its sign. Values below -2^63
      // do not fit 64 bits and become floats too.
      n.kind = Number::Kind::Float;
      n.f = -static_cast<double>(significand);
    } else {
      n.kind = Number::Kind::Signed;
      // Negating in unsigned arithmetic also covers -2^63, whose positive counterpart does not
      // exist as a signed 64-bit integer.
      n.i = static_cast<std::int64_t>(0 - significand);
    }
    return n;
  }
  n.kind = Number::Kind::Float;
  const char* begin = data_ + start;
  const char* stop = data_ + index_;
  double value = 0;
  const auto res = std::from_chars(begin, stop, value);
  // The same error code covers overflow and underflow and leaves value unset, so the text has to
  // tell them apart.
  if (res.ec == std::errc::result_out_of_range) {
    // Too large is an error; too small rounds to zero. Decide by the decimal
    // magnitude of the first significant digit.
    const char* p = positive ? begin : begin + 1;
    std::int64_t int_len = 0;
    while (p < stop && is_digit(*p)) {
      ++int_len;
      ++p;
    }
    const char* q = positive ? begin : begin + 1;
    std::int64_t first_sig = -1;  // position among all mantissa digits
    std::int64_t pos = 0;
    for (; q < stop && *q != 'e' && *q != 'E'; ++q) {
      if (*q == '.') continue;
      // Finds the first nonzero digit, counting across the decimal point. It stays -1 when the
      // mantissa is all zeros.
      if (*q != '0') {
        first_sig = pos;
        break;
      }
      ++pos;
    }
    std::int64_t exponent = 0;
    const char* e = begin;
    while (e < stop && *e != 'e' && *e != 'E') ++e;
    if (e < stop) {
      ++e;
      bool neg = false;
      if (*e == '+' || *e == '-') neg = *e++ == '-';
      for (; e < stop; ++e) {
        // Stops growing at 10^12, so an exponent with very many digits cannot overflow the
        // integer. Digits after that no longer matter to the sign of the result.
        if (exponent < 1'000'000'000'000LL) exponent = exponent * 10 + (*e - '0');
      }
      if (neg) exponent = -exponent;
    }
    // The power of ten of the first significant digit. 1e400 gives 1 - 0 - 1 + 400 = 400, an
    // error; 0.001e-400 gives 1 - 3 - 1 - 400 = -403, which becomes zero with the sign kept.
    const std::int64_t magnitude = int_len - first_sig - 1 + exponent;
    if (first_sig >= 0 && magnitude >= 0) throw error(message::number_out_of_range);
    value = positive ? 0.0 : -0.0;
  } else if (res.ec != std::errc() || std::isinf(value)) {
    throw error(message::number_out_of_range);
  }
  n.f = value;
  return n;
}

bool Reader::read_null_if_present() {
  // An 'n' commits to null: "nope" throws instead of returning false. At the end of the input the
  // result is false, and the read that follows reports the missing value.
  if (peek_ws() == 'n') {
    eat();
    parse_ident("ull");
    return true;
  }
  return false;
}

void Reader::read_unit(std::string_view expected) {
  const int c = peek_ws();
  if (c == 'n') {
    eat();
    parse_ident("ull");
    return;
  }
  if (c < 0) throw peek_error(message::eof_value);
  throw peek_invalid_type({expected});
}

Error Reader::peek_invalid_type(const Expected& expected) {
  // Expects whitespace to be skipped already. Scalars are read in full so that the message can
  // show their value, and a malformed one throws its own syntax error instead. For an array or
  // object the cursor stays before the bracket.
  const int c = peek();
  Error err("");
  switch (c) {
    case 'n':
      eat();
      parse_ident("ull");
      err = Error::invalid_type(Unexpected::null(), expected.str());
      break;
    case 't':
      eat();
      parse_ident("rue");
      err = Error::invalid_type(Unexpected::of_bool(true), expected.str());
      break;
    case 'f':
      eat();
      parse_ident("alse");
      err = Error::invalid_type(Unexpected::of_bool(false), expected.str());
      break;
    case '-': {
      eat();
      const Number n = parse_number(false);
      err = Error::invalid_type(n.unexpected(), expected.str());
      break;
    }
    case '"': {
      eat();
      const std::string_view s = parse_str();
      err = Error::invalid_type(Unexpected::of_str(s), expected.str());
      break;
    }
    case '[':
      err = Error::invalid_type(Unexpected::seq(), expected.str());
      break;
    case '{':
      err = Error::invalid_type(Unexpected::map(), expected.str());
      break;
    default:
      if (is_digit(c)) {
        const Number n = parse_number(true);
        err = Error::invalid_type(n.unexpected(), expected.str());
        break;
      }
      return peek_error(message::expected_value);
  }
  fix_position(err);
  return err;
}

// ---- strings -------------------------------------------------------------------

std::string_view Reader::parse_str_slow(std::size_t from) {
  // index_ still stands just after the opening quote, so start marks the first run of text while
  // scanning resumes at from.
  std::size_t start = index_;
  index_ = from;
  bool copied = false;
  bool ascii = true;  // only text with bytes above 0x7F needs the UTF-8 check
  for (;;) {
    index_ = skip_plain(index_);
    // Non-ASCII bytes are stepped over (the text is checked once at the end);
    // near the end of the input the bytes are looked at one by one.
    while (index_ < size_) {
      const auto b = static_cast<unsigned char>(data_[index_]);
      if (kStrStop.v[b]) break;
      if (b >= 0x80) ascii = false;
      ++index_;
      // Past a non-ASCII byte the word scan is worth trying again, but only if a full word
      // remains. Otherwise this loop goes on to the end.
      if (b >= 0x80 && index_ + 8 <= size_) break;
    }
    // Reached on an ordinary byte only after the break above. A stop byte or the end of the input
    // falls through to be handled.
    if (index_ < size_ && !kStrStop.v[static_cast<unsigned char>(data_[index_])]) continue;
    if (index_ == size_) throw error(message::eof_string);
    const char c = data_[index_];
    if (c == '"') {
      std::string_view result;
      if (!copied) {
        // Without escapes the result is a view of the input and nothing is copied.
        result = std::string_view(data_ + start, index_ - start);
      } else {
        scratch_.append(data_ + start, index_ - start);
        result = scratch_;
      }
      ++index_;
      // Escapes write well-formed UTF-8 themselves, so only raw bytes from the input clear the
      // ascii flag and call for this check.
      if (!ascii && !valid_utf8(result)) throw error(message::invalid_unicode);
      return result;
    }
    if (c == '\\') {
      if (!copied) {
        // Cleared at the first escape only, since later ones in the same string add to it. From
        // here on, a view returned earlier from scratch_ is no longer valid.
        scratch_.clear();
        copied = true;
      }
      // Saves the plain run before the backslash; start then moves past the escape. For a\nb this
      // appends "a", the newline, and "b" at the closing quote.
      scratch_.append(data_ + start, index_ - start);
      ++index_;
      parse_escape(scratch_);
      start = index_;
      continue;
    }
    ++index_;
    throw error(message::control_character);
  }
}

std::uint16_t Reader::decode_hex_escape() {
  // All four digits must be present, which keeps the loop below inside the input. "00e9" yields
  // 0xE9.
  if (index_ + 4 > size_) {
    index_ = size_;
    throw error(message::eof_string);
  }
  std::uint16_t n = 0;
  for (int k = 0; k < 4; ++k) {
    const int v = hex_value(data_[index_]);
    ++index_;
    if (v < 0) throw error(message::invalid_escape);
    n = static_cast<std::uint16_t>((n << 4) + v);
  }
  return n;
}

void Reader::parse_escape(std::string& out) {
  if (index_ >= size_) throw error(message::eof_string);
  const char ch = data_[index_++];
  switch (ch) {
    case '"': out += '"'; return;
    case '\\': out += '\\'; return;
    case '/': out += '/'; return;
    case 'b': out += '\b'; return;
    case 'f': out += '\f'; return;
    case 'n': out += '\n'; return;
    case 'r': out += '\r'; return;
    case 't': out += '\t'; return;
    case 'u': break;
    default: throw error(message::invalid_escape);
  }
  const std::uint16_t n = decode_hex_escape();
  if (n >= 0xDC00 && n <= 0xDFFF) throw error(message::lone_leading_surrogate);
  if (n < 0xD800 || n > 0xDBFF) {
    push_utf8(out, n);
    return;
  }
  if (index_ >= size_) throw error(message::eof_string);
  if (data_[index_++] != '\\') throw error(message::unexpected_end_of_hex);
  if (index_ >= size_) throw error(message::eof_string);
  if (data_[index_++] != 'u') throw error(message::unexpected_end_of_hex);
  const std::uint16_t n2 = decode_hex_escape();
  if (n2 < 0xDC00 || n2 > 0xDFFF) throw error(message::lone_leading_surrogate);
  push_utf8(out, ((static_cast<std::uint32_t>(n - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000);
}

void Reader::ignore_str() {
  for (;;) {
    while (index_ < size_ && !kStrStop.v[static_cast<unsigned char>(data_[index_])]) ++index_;
    if (index_ == size_) throw error(message::eof_string);
    const char c = data_[index_];
    if (c == '"') {
      ++index_;
      return;
    }
    if (c != '\\') throw error(message::control_character);
    ++index_;
    if (index_ >= size_) throw error(message::eof_string);
    const char ch = data_[index_++];
    switch (ch) {
      case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
        break;
      case 'u':
        decode_hex_escape();
        break;
      default:
        throw error(message::invalid_escape);
    }
  }
}

// ---- skipping --------------------------------------------------------------------

void Reader::ignore_number() {
  // At a digit, or just after a '-'.
  const char first = index_ < size_ ? data_[index_] : '\0';
  // At the end of the input first is '\0', which falls through to the invalid number error.
  if (index_ < size_) ++index_;
  if (first == '0') {
    if (is_digit(peek())) throw peek_error(message::invalid_number);
  } else if (first >= '1' && first <= '9') {
    while (is_digit(peek())) ++index_;
  } else {
    throw error(message::invalid_number);
  }
  if (peek() == '.') {
    ++index_;
    bool any = false;
    while (is_digit(peek())) {
      ++index_;
      any = true;
    }
    if (!any) throw peek_error(message::invalid_number);
  }
  // Only the form of the exponent matters here: 1e999 can be skipped, though parse_number would
  // refuse it as out of range.
  if (peek() == 'e' || peek() == 'E') {
    ++index_;
    if (peek() == '+' || peek() == '-') ++index_;
    const char d = index_ < size_ ? data_[index_] : '\0';
    if (index_ < size_) ++index_;
    if (!is_digit(d)) throw error(message::invalid_number);
    while (is_digit(peek())) ++index_;
  }
}

void Reader::skip_value() {
  // Iterative: the stack of open containers lives on the heap, so skipping
  // does not spend the nesting budget and cannot exhaust the C++ stack.
  std::string stack;
  // The innermost open container, as '[' or '{', while one of its values is being read; 0 means
  // the outermost value. The containers around it are on the stack.
  char enclosing = 0;
  for (;;) {
    const int c = peek_ws();
    char frame = 0;
    switch (c) {
      case -1:
        throw peek_error(message::eof_value);
      case 'n': eat(); parse_ident("ull"); break;
      case 't': eat(); parse_ident("rue"); break;
      case 'f': eat(); parse_ident("alse"); break;
      case '-': eat(); ignore_number(); break;
      case '"': eat(); ignore_str(); break;
      case '[':
      case '{':
        // A container opens inside another, so the outer one is saved until this one closes.
        if (enclosing) stack += enclosing;
        enclosing = 0;
        eat();
        frame = static_cast<char>(c);
        break;
      default:
        if (is_digit(c)) {
          ignore_number();
          break;
        }
        throw peek_error(message::expected_value);
    }
    bool accept_comma;
    if (frame) {
      // Just opened: the closing bracket or a first member may follow, but no comma.
      accept_comma = false;
    } else if (enclosing) {
      accept_comma = true;
      frame = enclosing;
      enclosing = 0;
    } else if (!stack.empty()) {
      accept_comma = true;
      frame = stack.back();
      stack.pop_back();
    } else {
      // A scalar with no container around it was the whole value.
      return;
    }
    for (;;) {
      // Loops because several containers may close in a row. In [{"a":1}] the '}' brings '[' back
      // from the stack, and the ']' then finds the stack empty and ends the skip.
      const int d = peek_ws();
      if (d == ',' && accept_comma) {
        // A closing bracket after the comma is not looked for here. In [1,] it is taken for the
        // next value and fails with "expected value".
        eat();
        break;
      }
      if ((d == ']' && frame == '[') || (d == '}' && frame == '{')) {
        eat();
        if (stack.empty()) return;
        frame = stack.back();
        stack.pop_back();
        // The container that just closed was a member of this one, so a comma may follow.
        accept_comma = true;
        continue;
      }
      if (d < 0) {
        throw peek_error(frame == '[' ? message::eof_list : message::eof_object);
      }
      if (accept_comma) {
        throw peek_error(frame == '[' ? message::expected_list_comma_or_end
                                      : message::expected_object_comma_or_end);
      }
      break;
    }
    // An object member needs its key and colon consumed first, so that the outer loop always
    // starts at a value.
    if (frame == '{') {
      const int k = peek_ws();
      if (k == '"') {
        eat();
      } else if (k < 0) {
        throw peek_error(message::eof_object);
      } else {
        throw peek_error(message::key_must_be_string);
      }
      ignore_str();
      const int colon = peek_ws();
      if (colon == ':') {
        eat();
      } else if (colon < 0) {
        throw peek_error(message::eof_object);
      } else {
        throw peek_error(message::expected_colon);
      }
    }
    enclosing = frame;
  }
}

Value Reader::read_value() {
  const int c = peek_ws();
  switch (c) {
    case -1:
      throw peek_error(message::eof_value);
    case 'n': eat(); parse_ident("ull"); return Value::null();
    case 't': eat(); parse_ident("rue"); return Value::of_bool(true);
    case 'f': eat(); parse_ident("alse"); return Value::of_bool(false);
    case '"': eat(); return Value::of_string(std::string(parse_str()));
    case '[': {
      // Taking a level before the bracket is consumed places a recursion error on that bracket.
      // The budget also bounds the recursion of this method, and finish gives the level back.
      enter();
      eat();
      SeqAccess seq(*this);
      return finish(
          [&] {
            Value::Array items;
            while (seq.next()) items.push_back(read_value());
            return Value::of_array(std::move(items));
          },
          &Reader::end_seq);
    }
    case '{': {
      enter();
      eat();
      MapAccess map(*this);
      return finish(
          [&] {
            Value::Object members;
            std::string_view key;
            while (map.next_key(key)) {
              // The key must be copied before the value is read, as reading may overwrite the
              // buffer it points into.
              std::string k(key);
              Value v = read_value_after_colon(map);
              // Members keep their input order, and a repeated key is appended again rather than
              // merged.
              members.emplace_back(std::move(k), std::move(v));
            }
            return Value::of_object(std::move(members));
          },
          &Reader::end_map);
    }
    default:
      break;
  }
  Number n;
  if (c == '-') {
    eat();
    n = parse_number(false);
  } else if (is_digit(c)) {
    n = parse_number(true);
  } else {
    throw peek_error(message::expected_value);
  }
  switch (n.kind) {
    case Number::Kind::Unsigned: return Value::of_unsigned(n.u);
    case Number::Kind::Signed: return Value::of_signed(n.i);
    case Number::Kind::Float: break;
  }
  return Value::of_float(n.f);
}

Value Reader::read_value_after_colon(MapAccess& map) { return map.value().read_value(); }

// ---- structure -----------------------------------------------------------------

void Reader::colon_error(int c) {
  if (c < 0) throw peek_error(message::eof_object);
  throw peek_error(message::expected_colon);
}

void Reader::end_seq() {
  const int c = peek_ws();
  // Runs after the visitor, which may have stopped early. If it took one element of [1,2], the
  // comma is consumed and the 2 is reported as trailing characters; for [1,] the message is a
  // trailing comma.
  if (c == ']') {
    eat();
    return;
  }
  if (c == ',') {
    eat();
    if (peek_ws() == ']') throw peek_error(message::trailing_comma);
    throw peek_error(message::trailing_characters);
  }
  if (c < 0) throw peek_error(message::eof_list);
  throw peek_error(message::trailing_characters);
}

void Reader::end_map() {
  const int c = peek_ws();
  if (c == '}') {
    eat();
    return;
  }
  // Unlike end_seq, this does not look past the comma to choose the message.
  if (c == ',') throw peek_error(message::trailing_comma);
  if (c < 0) throw peek_error(message::eof_object);
  throw peek_error(message::trailing_characters);
}

void Reader::member_error(bool after_comma, int c, char close, std::string_view comma_or_end,
                          std::string_view eof) {
  // next_member calls this after a comma only at the closing bracket or at the end of the input,
  // so whatever is not the bracket is the end.
  if (after_comma) {
    if (c == close) throw peek_error(message::trailing_comma);
    throw peek_error(message::eof_value);
  }
  if (c < 0) throw peek_error(eof);
  throw peek_error(comma_or_end);
}

void Reader::key_error() { throw peek_error(message::key_must_be_string); }

std::size_t Reader::read_variant_name(std::span<const std::string_view> names) {
  const std::string_view name = read_str_view({"variant identifier"});
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The index returned is the place in names, which callers use to pick the alternative, so the
    // order of the list matters. If a name is listed twice, the first one is found.
    if (same_name(names[i], name)) return i;
  }
  Error e = Error::unknown_variant(name, names);
  fix_position(e);
  throw e;
}

void Reader::VariantAccess::unit() {
  // A bare string has no content left to read. In the object form the content must be null.
  if (!bare_) r_.read_unit("unit");
}

Reader& Reader::VariantAccess::newtype() {
  // A bare tag has no content to hand over. The error has no position yet; an enclosing
  // container's finish supplies it.
  if (bare_) throw Error::invalid_type(Unexpected::unit_variant(), "newtype variant");
  return r_;
}

void Reader::VariantAccess::empty_tuple(const Expected& expected) {
  if (bare_) throw Error::invalid_type(Unexpected::unit_variant(), "tuple variant");
  // The visitor reads nothing, so end_seq accepts only an immediate ']' and {"raw":[1]} fails. It
  // returns 0 because finish stores the visitor's result in a variable and cannot take void.
  r_.read_seq(expected, [](SeqAccess&) { return 0; });
}

}  // namespace tzr::json
