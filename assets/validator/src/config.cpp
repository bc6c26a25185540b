/*
 * Turns the JSON text of a validation configuration into a ValidationConfig in two passes. Parser
 * first builds a tree of Values, held by a Document that lives for one call; Reader then checks
 * that tree record by record, and the read_ functions copy what it accepts into the config. Both
 * passes write to the same error buffer and the first failure ends the work, so the buffer ends up
 * with one message and its position. The config is filled along the way, so after a failure it may
 * hold part of the input.
 */
#include "config.hpp"

#include "numbers.hpp"

namespace tzr::validator {

namespace {

// ---------------------------------------------------------------------------
// A small JSON document tree. The configuration is a few kilobytes, so it is
// read whole; nesting is limited so that no input can exhaust the stack.

constexpr int kMaxDepth = 128;

// Integers and fractions share Number; which of the two a text is matters only when a field is
// read, in unsigned64 or describe.
enum class Kind : uint8_t { Null, Bool, Number, String, Array, Object };

struct Value;

struct Member {
  Bytes key;
  // Null until the value after the colon is parsed. A tree that parse_document has returned holds
  // no null here, so Reader follows the pointer unchecked.
  Value* value = nullptr;
};

struct Value {
  Kind kind = Kind::Null;
  bool boolean = false;
  Bytes text;  // a string's content, or a number's source text
  // Plain pointers, as in Member: the children belong to the Document, and destroying a Value
  // leaves them alone.
  Vec<Value*> items;
  Vec<Member> members;
  // Where the value's first byte stands, counted from 1. Reader sees only the tree, so its
  // messages take their position from here.
  uint32_t line = 0, column = 0;
};

// Owns every value of one document.
class Document {
 public:
  Document() = default;
  // Two copies would each free the same values.
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  ~Document() {
    // One flat pass frees each value once, however deeply the document nests, because no Value
    // destroys its children.
    for (Value* value : values_) {
      value->~Value();
      free(value);
    }
  }
  Value* make() {
    // The memory comes from realloc, so the object is built in place, and the destructor has to
    // pair ~Value() with free(). Each value is registered as soon as it is made, so a parse that
    // fails halfway needs no cleanup of its own.
    Value* value = new (checked_realloc(nullptr, sizeof(Value))) Value();
    values_.push(value);
    return value;
  }

 private:
  Vec<Value*> values_;
};

// Recursive descent over s_[0, n_) with one cursor, i_. A method that fails has already written
// its message, and its callers pass the null or false straight up: another fail() on the way would
// overwrite the message and its position.
class Parser {
 public:
  Parser(const char* text, size_t size, Document* document, Bytes* error)
      : s_(text), n_(size), document_(document), error_(error) {}

  Value* parse_document() {
    skip_space();
    Value* root = parse_value(0);
    if (root == nullptr) return nullptr;
    skip_space();
    if (i_ != n_) return fail("trailing characters");
    return root;
  }

 private:
  Value* fail(const char* message) {
    error_->clear();
    error_->append(message);
    append_position(error_, line_, column());
    return nullptr;
  }

  static void append_position(Bytes* out, uint32_t line, uint32_t column) {
    out->append(" at line ");
    out->append_u64(line);
    out->append(" column ");
    out->append_u64(column);
  }

  // Counts bytes from 1, so a character of several UTF-8 bytes takes up several columns.
  uint32_t column() const { return static_cast<uint32_t>(i_ - line_start_ + 1); }

  // The one place where lines are counted. That is enough because parse_string refuses a raw
  // newline, so one can be passed only here. A carriage return is a plain blank, and CRLF counts
  // as one line.
  void skip_space() {
    while (i_ < n_) {
      char c = s_[i_];
      if (c == '\n') {
        ++line_;
        line_start_ = i_ + 1;
      } else if (c != ' ' && c != '\t' && c != '\r') {
        break;
      }
      ++i_;
    }
  }

  // Moves the cursor only on a match. What follows the word is left to the caller: nullx is read
  // as null, and the x then fails as trailing characters or as a missing comma.
  bool literal(const char* word) {
    size_t k = strlen(word);
    if (n_ - i_ < k || memcmp(s_ + i_, word, k) != 0) return false;
    i_ += k;
    return true;
  }

  // Expects blanks to be skipped already, and on success leaves the cursor just past the value.
  // The depth is the number of arrays and objects around it.
  Value* parse_value(int depth) {
    if (i_ == n_) return fail("EOF while parsing a value");
    Value* value = document_->make();
    value->line = line_;
    value->column = column();
    char c = s_[i_];
    if (c == 'n') {
      if (!literal("null")) return fail("expected value");
      value->kind = Kind::Null;
    } else if (c == 't' || c == 'f') {
      if (!literal(c == 't' ? "true" : "false")) return fail("expected value");
      value->kind = Kind::Bool;
      value->boolean = c == 't';
    } else if (c == '"') {
      value->kind = Kind::String;
      if (!parse_string(&value->text)) return nullptr;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      value->kind = Kind::Number;
      if (!parse_number(&value->text)) return nullptr;
    } else if (c == '[') {
      // An array at depth 126 passes (127 < 128) and one at depth 127 is refused, so at most 127
      // containers nest. A scalar inside the innermost one is still read.
      if (depth + 1 >= kMaxDepth) return fail("recursion limit exceeded");
      value->kind = Kind::Array;
      ++i_;
      skip_space();
      if (i_ < n_ && s_[i_] == ']') {
        ++i_;
        return value;
      }
      for (;;) {
        skip_space();
        Value* item = parse_value(depth + 1);
        if (item == nullptr) return nullptr;
        value->items.push(item);
        skip_space();
        if (i_ == n_) return fail("EOF while parsing a list");
        if (s_[i_] == ',') {
          ++i_;
          skip_space();
          // Caught here to name the mistake; parse_value would report the bracket as "expected
          // value".
          if (i_ < n_ && s_[i_] == ']') return fail("trailing comma");
          continue;
        }
        if (s_[i_] == ']') {
          ++i_;
          return value;
        }
        return fail("expected `,` or `]`");
      }
    } else if (c == '{') {
      if (depth + 1 >= kMaxDepth) return fail("recursion limit exceeded");
      value->kind = Kind::Object;
      ++i_;
      skip_space();
      if (i_ < n_ && s_[i_] == '}') {
        ++i_;
        return value;
      }
      for (;;) {
        skip_space();
        if (i_ == n_) return fail("EOF while parsing an object");
        if (s_[i_] != '"') return fail("key must be a string");
        // The reference survives the recursive parse_value below: nested values grow their own
        // vectors, and this one grows again only on the next turn of the loop.
        Member& member = value->members.emplace();
        if (!parse_string(&member.key)) return nullptr;
        skip_space();
        if (i_ == n_) return fail("EOF while parsing an object");
        if (s_[i_] != ':') return fail("expected `:`");
        ++i_;
        skip_space();
        member.value = parse_value(depth + 1);
        if (member.value == nullptr) return nullptr;
        skip_space();
        if (i_ == n_) return fail("EOF while parsing an object");
        if (s_[i_] == ',') {
          ++i_;
          skip_space();
          if (i_ < n_ && s_[i_] == '}') return fail("trailing comma");
          continue;
        }
        if (s_[i_] == '}') {
          ++i_;
          return value;
        }
        return fail("expected `,` or `}`");
      }
    } else {
      return fail("expected value");
    }
    return value;
  }

  // Checks the JSON number grammar but keeps the source text. Converting here to a double would
  // lose digits of integers above 2^53, which unsigned64 has to read exactly.
  bool parse_number(Bytes* out) {
    size_t start = i_;
    if (s_[i_] == '-') ++i_;
    if (i_ == n_ || !(s_[i_] >= '0' && s_[i_] <= '9')) {
      fail("invalid number");
      return false;
    }
    // A leading zero stands alone: 01 is read as 0, and the 1 left over makes the caller fail.
    if (s_[i_] == '0') {
      ++i_;
    } else {
      while (i_ < n_ && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
    }
    if (i_ < n_ && s_[i_] == '.') {
      ++i_;
      size_t digits = i_;
      while (i_ < n_ && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
      // At least one digit must follow the point, so "1." is refused; the exponent below has the
      // same rule.
      if (i_ == digits) {
        fail("invalid number");
        return false;
      }
    }
    if (i_ < n_ && (s_[i_] == 'e' || s_[i_] == 'E')) {
      ++i_;
      if (i_ < n_ && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      size_t digits = i_;
      while (i_ < n_ && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
      if (i_ == digits) {
        fail("invalid number");
        return false;
      }
    }
    out->append(s_ + start, i_ - start);
    return true;
  }

  static int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Reads four hex digits of either case. The cursor moves only once all four are known to be
  // good, so an error points at the start of the group.
  bool read_hex4(uint32_t* unit) {
    if (n_ - i_ < 4) {
      fail("EOF while parsing a string");
      return false;
    }
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      int h = hex_value(s_[i_ + k]);
      if (h < 0) {
        fail("invalid escape");
        return false;
      }
      v = v * 16 + static_cast<uint32_t>(h);
    }
    i_ += 4;
    *unit = v;
    return true;
  }

  // Expects a whole code point, with surrogate pairs already joined. For example 0xE9 is below
  // 0x800 and becomes 0xC3 0xA9, from 0xC0 | 3 and 0x80 | 0x29.
  static void append_utf8(Bytes* out, uint32_t cp) {
    if (cp < 0x80) {
      out->push(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out->push(static_cast<char>(0xC0 | (cp >> 6)));
      out->push(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out->push(static_cast<char>(0xE0 | (cp >> 12)));
      out->push(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out->push(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out->push(static_cast<char>(0xF0 | (cp >> 18)));
      out->push(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out->push(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out->push(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }

  bool parse_string(Bytes* out) {
    ++i_;  // opening quote
    for (;;) {
      if (i_ == n_) {
        fail("EOF while parsing a string");
        return false;
      }
      // Unsigned, because with a signed char the bytes of UTF-8 sequences would be negative and
      // fall under the control character test below.
      unsigned char c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        ++i_;
        return true;
      }
      if (c < 0x20) {
        fail("control character (\\u0000-\\u001F) found while parsing a string");
        return false;
      }
      if (c != '\\') {
        out->push(static_cast<char>(c));
        ++i_;
        continue;
      }
      ++i_;
      if (i_ == n_) {
        fail("EOF while parsing a string");
        return false;
      }
      char e = s_[i_++];
      switch (e) {
        case '"': out->push('"'); break;
        case '\\': out->push('\\'); break;
        case '/': out->push('/'); break;
        case 'b': out->push('\b'); break;
        case 'f': out->push('\f'); break;
        case 'n': out->push('\n'); break;
        case 'r': out->push('\r'); break;
        case 't': out->push('\t'); break;
        case 'u': {
          uint32_t unit;
          if (!read_hex4(&unit)) return false;
          // The second half of a surrogate pair cannot come first.
          if (unit >= 0xDC00 && unit <= 0xDFFF) {
            fail("lone leading surrogate in hex escape");
            return false;
          }
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            uint32_t low;
            if (n_ - i_ < 2 || s_[i_] != '\\' || s_[i_ + 1] != 'u') {
              fail("unexpected end of hex escape");
              return false;
            }
            i_ += 2;
            if (!read_hex4(&low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) {
              fail("lone leading surrogate in hex escape");
              return false;
            }
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          }
          append_utf8(out, unit);
          break;
        }
        default:
          fail("invalid escape");
          return false;
      }
    }
  }

  const char* s_;
  size_t n_;
  // Never passes n_, so n_ - i_ cannot wrap around in the length checks.
  size_t i_ = 0;
  uint32_t line_ = 1;
  // Offset of the current line's first byte, from which column() counts.
  size_t line_start_ = 0;
  Document* document_;
  Bytes* error_;
};

// ---------------------------------------------------------------------------
// Records. Each is read from an object (keys in any order, unknown keys
// skipped, a repeated key refused) or from an array of all its members in
// declaration order.

class Reader {
 public:
  explicit Reader(Bytes* error) : error_(error) {}

  // Returns false in every case, so that callers can return the call itself. The parts are joined
  // as C strings with nothing between them; text built in a Bytes therefore needs a '\0' pushed
  // before it is passed here.
  bool fail_at(const Value* at, const char* a, const char* b = "", const char* c = "") {
    error_->clear();
    error_->append(a);
    error_->append(b);
    error_->append(c);
    error_->append(" at line ");
    error_->append_u64(at->line);
    error_->append(" column ");
    error_->append_u64(at->column);
    return false;
  }

  // What a value is, in the words of the reader's type errors.
  void describe(const Value* value, Bytes* out) {
    switch (value->kind) {
      case Kind::Null: out->append("null"); break;
      case Kind::Bool: out->append(value->boolean ? "boolean `true`" : "boolean `false`"); break;
      case Kind::Number: {
        // Only the spelling counts: 1e3 and 1.0 are called floating point although their values
        // are whole.
        bool integral = true;
        for (size_t k = 0; k < value->text.size(); ++k) {
          char c = value->text.data()[k];
          if (c == '.' || c == 'e' || c == 'E') integral = false;
        }
        out->append(integral ? "integer `" : "floating point `");
        out->append(value->text);
        out->append("`");
        break;
      }
      case Kind::String:
        out->append("string \"");
        out->append(value->text);
        out->append("\"");
        break;
      case Kind::Array: out->append("sequence"); break;
      case Kind::Object: out->append("map"); break;
    }
  }

  // The expected text follows the description directly and must bring its own comma: a 1 in place
  // of a boolean gives "invalid type: integer `1`, expected a boolean", then the position.
  bool invalid_type(const Value* value, const char* expected) {
    Bytes found;
    describe(value, &found);
    found.push('\0');
    return fail_at(value, "invalid type: ", found.data(), expected);
  }

  // Gathers the members of a record. fields[k] is null when member k is
  // absent (or an optional member is null).
  bool record(const Value* value, const char* type_name, const char* const* names, const bool* required,
              int count, const Value** fields) {
    for (int k = 0; k < count; ++k) fields[k] = nullptr;
    if (value->kind == Kind::Object) {
      // Room for eight fields, so count may not be larger; the longest record here has five. A key
      // repeated with a null value is refused too, since this marks presence and not content.
      bool seen[8] = {};
      for (const Member& member : value->members) {
        for (int k = 0; k < count; ++k) {
          if (member.key.size() == strlen(names[k]) && memcmp(member.key.data(), names[k], member.key.size()) == 0) {
            if (seen[k]) return fail_at(member.value, "duplicate field `", names[k], "`");
            seen[k] = true;
            fields[k] = member.value;
          }
        }
      }
      for (int k = 0; k < count; ++k) {
        if (fields[k] == nullptr && required[k]) return fail_at(value, "missing field `", names[k], "`");
      }
    } else if (value->kind == Kind::Array) {
      // The array form has no way to leave a member out, so an optional one is written as null: a
      // column can be [null, "EMAIL", false, null, null].
      size_t found = value->items.size();
      if (found < static_cast<size_t>(count)) {
        Bytes message;
        message.append("invalid length ");
        message.append_u64(found);
        message.append(", expected ");
        message.append(type_name);
        message.append(" with ");
        message.append_u64(static_cast<uint64_t>(count));
        message.append(count == 1 ? " element" : " elements");
        message.push('\0');
        return fail_at(value, message.data());
      }
      // Reported at the first element too many.
      if (found > static_cast<size_t>(count)) return fail_at(value->items[count], "trailing characters");
      for (int k = 0; k < count; ++k) fields[k] = value->items[k];
    } else {
      Bytes expected;
      expected.append(", expected ");
      expected.append(type_name);
      expected.push('\0');
      return invalid_type(value, expected.data());
    }
    for (int k = 0; k < count; ++k) {
      // A null in a required field is kept, and the reader of that field then refuses it by its
      // type.
      if (fields[k] != nullptr && fields[k]->kind == Kind::Null && !required[k]) fields[k] = nullptr;
    }
    return true;
  }

  bool boolean(const Value* value, bool* out) {
    if (value->kind != Kind::Bool) return invalid_type(value, ", expected a boolean");
    *out = value->boolean;
    return true;
  }

  // Accepts digits only. 1.0 and 1e3 are refused as the wrong type, while a negative integer such
  // as -5 gets the separate message "invalid value", as its type is right and only its sign is
  // not.
  bool unsigned64(const Value* value, uint64_t* out) {
    if (value->kind == Kind::Number) {
      const Bytes& t = value->text;
      bool plain = t.size() > 0 && t.data()[0] != '-';
      for (size_t k = 0; k < t.size() && plain; ++k) plain = t.data()[k] >= '0' && t.data()[k] <= '9';
      if (plain) {
        uint64_t v = 0;
        for (size_t k = 0; k < t.size(); ++k) {
          uint64_t digit = static_cast<uint64_t>(t.data()[k] - '0');
          // Tests before multiplying, so v cannot wrap. With v = 1844674407370955161 a last digit
          // of 5 gives UINT64_MAX and passes; for 6 the limit drops to 1844674407370955160 and the
          // number is refused.
          if (v > (UINT64_MAX - digit) / 10) return fail_at(value, "number out of range");
          v = v * 10 + digit;
        }
        *out = v;
        return true;
      }
      if (t.size() > 0 && t.data()[0] == '-') {
        bool integral = true;
        for (size_t k = 1; k < t.size(); ++k) integral = integral && t.data()[k] >= '0' && t.data()[k] <= '9';
        if (integral) {
          Bytes found;
          found.append("invalid value: integer `");
          found.append(t);
          found.append("`, expected u64");
          found.push('\0');
          return fail_at(value, found.data());
        }
      }
    }
    return invalid_type(value, ", expected u64");
  }

  // Integers are accepted as well, so a bound may be written 5 or 5.0.
  bool number(const Value* value, double* out) {
    if (value->kind != Kind::Number) return invalid_type(value, ", expected f64");
    parse_decimal_double(value->text.data(), value->text.size(), out);
    return true;
  }

  bool sequence(const Value* value) {
    if (value->kind != Kind::Array) return invalid_type(value, ", expected a sequence");
    return true;
  }

  // A one-name enumeration: its name as a string, or an object whose single
  // member is the name with a null value.
  bool variant(const Value* value, const char* const* names, int count, const char* expected_text, int* index) {
    const Bytes* name = nullptr;
    if (value->kind == Kind::String) {
      name = &value->text;
    } else if (value->kind == Kind::Object && value->members.size() == 1) {
      name = &value->members[0].key;
    } else {
      return fail_at(value, "expected value");
    }
    for (int k = 0; k < count; ++k) {
      if (name->size() == strlen(names[k]) && memcmp(name->data(), names[k], name->size()) == 0) {
        // Checked only after the name has matched, so an unknown name is reported as such whatever
        // its value is.
        if (value->kind == Kind::Object && value->members[0].value->kind != Kind::Null) {
          return invalid_type(value->members[0].value, ", expected unit");
        }
        *index = k;
        return true;
      }
    }
    Bytes message;
    message.append("unknown variant `");
    message.append(*name);
    message.append("`, expected ");
    message.append(expected_text);
    message.push('\0');
    return fail_at(value, message.data());
  }

 private:
  Bytes* error_;
};

// The position of a name becomes its FormatType through the cast in read_column. The order here
// must follow that enumeration, and the count passed to variant and the list in kFormatList must
// change along with it.
const char* const kFormatNames[] = {"STRING",       "INTEGER",           "FLOAT",          "EMAIL",
                                    "DATE_ISO8601", "PHONE_NUMBER_E164", "HASH_SHA256_HEX"};
const char* const kFormatList =
    "one of `STRING`, `INTEGER`, `FLOAT`, `EMAIL`, `DATE_ISO8601`, `PHONE_NUMBER_E164`, `HASH_SHA256_HEX`";

bool read_range(Reader& r, const Value* value, NumericRange* range) {
  static const char* const names[] = {"greaterThanEquals", "greaterThan", "lessThan", "lessThanEquals"};
  static const bool required[] = {false, false, false, false};
  const Value* f[4];
  if (!r.record(value, "struct NumericRangeRule", names, required, 4, f)) return false;
  if (f[0] && !r.number(f[0], &range->greater_than_equals)) return false;
  if (f[1] && !r.number(f[1], &range->greater_than)) return false;
  if (f[2] && !r.number(f[2], &range->less_than)) return false;
  if (f[3] && !r.number(f[3], &range->less_than_equals)) return false;
  // A bound that is absent or null leaves its flag false, and compare_with_range then skips it.
  // Bounds that are set all apply together.
  range->has_greater_than_equals = f[0] != nullptr;
  range->has_greater_than = f[1] != nullptr;
  range->has_less_than = f[2] != nullptr;
  range->has_less_than_equals = f[3] != nullptr;
  return true;
}

bool read_column(Reader& r, const Value* value, ColumnConfig* column) {
  static const char* const names[] = {"name", "formatType", "allowNull", "hashWith", "inRange"};
  static const bool required[] = {false, true, true, false, false};
  const Value* f[5];
  if (!r.record(value, "struct ColumnValidationV0", names, required, 5, f)) return false;
  if (f[0]) {
    if (f[0]->kind != Kind::String) return r.invalid_type(f[0], ", expected a string");
    column->has_name = true;
    column->name.append(f[0]->text);
  }
  int format = 0;
  if (!r.variant(f[1], kFormatNames, 7, kFormatList, &format)) return false;
  column->format = static_cast<FormatType>(format);
  if (!r.boolean(f[2], &column->allow_null)) return false;
  if (f[3]) {
    static const char* const algorithms[] = {"SHA256_HEX"};
    // With a single algorithm the index says nothing; that the name matched is what sets hashed.
    int ignored = 0;
    if (!r.variant(f[3], algorithms, 1, "`SHA256_HEX`", &ignored)) return false;
    column->hashed = true;
  }
  if (f[4]) {
    column->has_range = true;
    if (!read_range(r, f[4], &column->range)) return false;
  }
  return true;
}

// Each has_ flag records that the member was given, which keeps an explicit false or 0 apart from
// an absent rule.
bool read_table(Reader& r, const Value* value, ValidationConfig* config) {
  static const char* const names[] = {"allowEmpty", "uniqueness", "numRows"};
  static const bool required[] = {false, false, false};
  const Value* f[3];
  if (!r.record(value, "struct TableValidationV0", names, required, 3, f)) return false;
  if (f[0]) {
    config->has_allow_empty = true;
    if (!r.boolean(f[0], &config->allow_empty)) return false;
  }
  if (f[1]) {
    static const char* const unique_names[] = {"uniqueKeys"};
    static const bool unique_required[] = {true};
    const Value* keys;
    if (!r.record(f[1], "struct UniquenessValidationRule", unique_names, unique_required, 1, &keys)) return false;
    if (!r.sequence(keys)) return false;
    config->has_uniqueness = true;
    for (const Value* item : keys->items) {
      static const char* const tuple_names[] = {"columns"};
      const Value* columns;
      // Shares unique_required with the record around it, as both consist of one required member.
      if (!r.record(item, "struct ColumnTuple", tuple_names, unique_required, 1, &columns)) return false;
      if (!r.sequence(columns)) return false;
      // Stays valid through the inner loop, which adds only to this key's columns and not to
      // unique_keys.
      UniqueKey& key = config->unique_keys.emplace();
      for (const Value* index : columns->items) {
        uint64_t position = 0;
        if (!r.unsigned64(index, &position)) return false;
        key.columns.push(position);
      }
    }
  }
  if (f[2]) {
    static const char* const row_names[] = {"atLeast", "atMost"};
    const Value* bounds[2];
    // Uses the first two entries of the three in required, all of them false: either bound may be
    // left out.
    if (!r.record(f[2], "struct NumRowsValidationRule", row_names, required, 2, bounds)) return false;
    if (bounds[0]) {
      config->has_at_least = true;
      if (!r.unsigned64(bounds[0], &config->at_least)) return false;
    }
    if (bounds[1]) {
      config->has_at_most = true;
      if (!r.unsigned64(bounds[1], &config->at_most)) return false;
    }
  }
  return true;
}

}  // namespace

// The text need not end in a NUL, since Parser goes by size. The tree is freed on return, so
// whatever the config keeps has to be copied out of it. A caller should use the config only when
// this returns true.
bool read_validation_config(const char* text, size_t size, ValidationConfig* config, Bytes* error) {
  Document document;
  Parser parser(text, size, &document, error);
  const Value* root = parser.parse_document();
  if (root == nullptr) return false;
  Reader r(error);

  static const char* const names[] = {"version", "config"};
  static const bool required[] = {true, true};
  const Value* f[2];
  // The root must be an object, although record would also take an array.
  if (root->kind != Kind::Object) return r.invalid_type(root, ", expected struct ValidationConfig");
  if (!r.record(root, "struct ValidationConfig", names, required, 2, f)) return false;
  static const char* const versions[] = {"v0"};
  int version = 0;
  // Likewise narrower than variant, which would accept {"v0": null} as well.
  if (f[0]->kind != Kind::String) return r.invalid_type(f[0], ", expected a string");
  if (!r.variant(f[0], versions, 1, "`v0`", &version)) return false;

  static const char* const body_names[] = {"columns", "table"};
  static const bool body_required[] = {true, false};
  const Value* body[2];
  if (!r.record(f[1], "struct ValidationConfigV0", body_names, body_required, 2, body)) return false;
  if (!r.sequence(body[0])) return false;
  for (const Value* item : body[0]->items) {
    // The column is added before it is read, so on failure the last one may be incomplete.
    if (!read_column(r, item, &config->columns.emplace())) return false;
  }
  if (body[1]) {
    config->has_table = true;
    if (!read_table(r, body[1], config)) return false;
  }
  return true;
}

}  // namespace tzr::validator
