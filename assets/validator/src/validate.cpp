#include "validate.hpp"

#include "checks.hpp"
#include "numbers.hpp"
#include "phone.hpp"

namespace tzr::validator {

namespace {

// JSON string content: quote and backslash escaped, the usual short escapes,
// other control characters as \u00XX; bytes that are not UTF-8 become
// U+FFFD so that the report always reads as JSON text.
void append_json_text(Bytes* out, const char* text, size_t n) {
  static const char hex[] = "0123456789abcdef";
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  while (i < n) {
    unsigned char c = s[i];
    if (c >= 0x80) {
      int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
      bool valid = extra > 0 && n - i > static_cast<size_t>(extra);
      uint32_t cp = extra == 1 ? c & 0x1Fu : extra == 2 ? c & 0x0Fu : c & 0x07u;
      for (int k = 1; valid && k <= extra; ++k) {
        valid = (s[i + k] & 0xC0) == 0x80;
        cp = (cp << 6) | (s[i + k] & 0x3Fu);
      }
      if (valid) {
        static const uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        valid = cp >= minimum[extra] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
      }
      if (valid) {
        out->append(s + i, static_cast<size_t>(extra) + 1);
        i += static_cast<size_t>(extra) + 1;
      } else {
        out->append("\xEF\xBF\xBD");
        ++i;
      }
      continue;
    }
    switch (c) {
      case '"': out->append("\\\""); break;
      case '\\': out->append("\\\\"); break;
      case '\b': out->append("\\b"); break;
      case '\t': out->append("\\t"); break;
      case '\n': out->append("\\n"); break;
      case '\f': out->append("\\f"); break;
      case '\r': out->append("\\r"); break;
      default:
        if (c < 0x20) {
          char escape[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
          out->append(escape, 6);
        } else {
          out->push(static_cast<char>(c));
        }
    }
    ++i;
  }
}

struct CellErrorText {
  const char* code;
  const char* before;  // message text before the cell's value
  const char* after;   // and after it; before == nullptr: the message has no value
};

const CellErrorText& cell_error_text(CellError error) {
  static const CellErrorText texts[] = {
      {"", nullptr, ""},
      {"EMPTY_CELL", nullptr, "Cell contains no value"},
      {"INVALID_INTEGER_FORMAT", "Value '", "' is not a valid integer"},
      {"INVALID_FLOAT_FORMAT", "Value '", "' is not a valid floating point number"},
      {"INVALID_EMAIL_FORMAT", "'", "' is not a valid email address"},
      {"INVALID_EMAIL_FORMAT", "'", "' contains uppercase characters"},
      {"INVALID_ISO_DATE_FORMAT", "Value '", "' is not a date with format YYYY-MM-DD"},
      {"INVALID_PHONE_E164_NUMBER", "Value '", "' is not a phone number in E.164 format"},
      {"INVALID_SHA256_HEX_FORMAT", "Value '", "' is not a valid hex-encoded SHA256 hash"},
      {"INVALID_NUMBER_FORMAT", "'", "' is not a value that can validated against a numeric range"},
      {"INVALID_NUMERIC_RANGE", "'", "' is not in the requested range"},
  };
  return texts[static_cast<int>(error)];
}

void append_varint(Bytes* out, uint64_t value) {
  while (value >= 0x80) {
    out->push(static_cast<char>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  out->push(static_cast<char>(value));
}

// SipHash-1-3 of a key under the 128-bit seed, so that keys crafted to
// collide cannot slow the set down.
inline uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
  uint64_t v0, v1, v2, v3;
  void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }
};

uint64_t load_le64(const unsigned char* p) {
  uint64_t v = 0;
  for (int k = 7; k >= 0; --k) v = (v << 8) | p[k];
  return v;
}

}  // namespace

// ---------------------------------------------------------------------------
// Report

void ErrorList::write(Bytes* out) const {
  out->append("{\"recordedErrors\":[");
  out->append(entries);
  out->append("],\"numErrorsTotal\":");
  out->append_u64(total);
  out->push('}');
}

bool ValidationReport::passed() const {
  for (const ErrorList& column : columns) {
    if (column.total > 0) return false;
  }
  return schema.total == 0 && table.total == 0 && uniqueness.total == 0;
}

void ValidationReport::write(Bytes* out) const {
  out->append("{\"version\":\"v0\",\"report\":{\"columns\":[");
  for (size_t c = 0; c < columns.size(); ++c) {
    if (c > 0) out->push(',');
    out->append("{\"column\":");
    out->append_u64(c);
    out->append(",\"recordedErrors\":[");
    out->append(columns[c].entries);
    out->append("],\"numErrorsTotal\":");
    out->append_u64(columns[c].total);
    out->push('}');
  }
  out->append("],\"schema\":");
  schema.write(out);
  out->append(",\"table\":");
  table.write(out);
  if (has_uniqueness) {
    out->append(",\"uniqueness\":");
    uniqueness.write(out);
  }
  out->append(",\"outcome\":\"");
  out->append(passed() ? "PASSED" : "FAILED");
  out->append("\",\"numInvalidRowsTotal\":");
  out->append_u64(invalid_rows);
  out->append("}}");
}

void write_types_file(const ValidationConfig& config, Bytes* out) {
  Bytes schema;
  for (size_t c = 0; c < config.columns.size(); ++c) {
    const ColumnConfig& column = config.columns[c];
    Bytes name;
    if (column.has_name && column.name.size() > 0) {
      name.append(column.name);
    } else {
      name.push('c');
      name.append_u64(c);
    }
    uint64_t primitive = 1;  // string
    if (!column.hashed && column.format == FormatType::Integer) primitive = 0;
    if (!column.hashed && column.format == FormatType::Float) primitive = 2;
    Bytes type;
    if (primitive != 0) {
      type.push(0x08);
      append_varint(&type, primitive);
    }
    if (column.allow_null) {
      type.push(0x10);
      type.push(0x01);
    }
    Bytes named;
    named.push(0x0A);
    append_varint(&named, name.size());
    named.append(name);
    named.push(0x12);
    append_varint(&named, type.size());
    named.append(type);

    schema.push(0x0A);
    append_varint(&schema, named.size());
    schema.append(named);
  }
  append_varint(out, schema.size());
  out->append(schema);
}

// ---------------------------------------------------------------------------
// Unique keys

KeySet::KeySet(uint64_t seed) : k0_(seed), k1_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {
  slots_.reserve(1024);
  for (int k = 0; k < 1024; ++k) slots_.push(0);
}

uint64_t KeySet::hash(const char* key, size_t n) const {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(key);
  SipState st{k0_ ^ 0x736f6d6570736575ull, k1_ ^ 0x646f72616e646f6dull, k0_ ^ 0x6c7967656e657261ull,
              k1_ ^ 0x7465646279746573ull};
  size_t full = n & ~size_t{7};
  for (size_t i = 0; i < full; i += 8) {
    uint64_t m = load_le64(s + i);
    st.v3 ^= m;
    st.round();
    st.v0 ^= m;
  }
  uint64_t last = static_cast<uint64_t>(n) << 56;
  for (size_t i = full; i < n; ++i) last |= static_cast<uint64_t>(s[i]) << (8 * (i - full));
  st.v3 ^= last;
  st.round();
  st.v0 ^= last;
  st.v2 ^= 0xFF;
  st.round();
  st.round();
  st.round();
  uint64_t h = st.v0 ^ st.v1 ^ st.v2 ^ st.v3;
  return h == 0 ? 1 : h;
}

namespace {

// A slot holds a 24-bit tag from the hash's high bits (never 0) above a
// 40-bit entry index.
constexpr int kIndexBits = 40;
constexpr uint64_t kIndexMask = (uint64_t{1} << kIndexBits) - 1;
inline uint64_t slot_tag(uint64_t hash) { return (hash >> kIndexBits) | 1; }

}  // namespace

void KeySet::grow() {
  size_t capacity = slots_.size() * 2;
  slots_.clear();
  slots_.reserve(capacity);
  for (size_t k = 0; k < capacity; ++k) slots_.push(0);
  size_t mask = capacity - 1;
  for (size_t index = 0; index < entries_.size(); ++index) {
    uint64_t h = entries_[index].hash;
    size_t at = static_cast<size_t>(h) & mask;
    while (slots_[at] != 0) at = (at + 1) & mask;
    slots_[at] = slot_tag(h) << kIndexBits | index;
  }
}

void KeySet::prefetch(uint64_t h) const {
  __builtin_prefetch(slots_.data() + (static_cast<size_t>(h) & (slots_.size() - 1)));
}

uint64_t KeySet::peek(uint64_t h) const { return slots_[static_cast<size_t>(h) & (slots_.size() - 1)]; }

bool KeySet::insert(const char* key, size_t n, uint64_t h) {
  // At most 70% full: probes stay short, and the table small.
  if (10 * (entries_.size() + 1) > 7 * slots_.size()) grow();
  uint64_t tag = slot_tag(h);
  size_t mask = slots_.size() - 1;
  size_t at = static_cast<size_t>(h) & mask;
  for (;;) {
    uint64_t slot = slots_[at];
    if (slot == 0) break;
    if ((slot >> kIndexBits) == tag) {
      const Entry& entry = entries_[slot & kIndexMask];
      uint64_t length;
      memcpy(&length, keys_.data() + entry.offset, sizeof length);
      if (length == n && (n == 0 || memcmp(keys_.data() + entry.offset + sizeof length, key, n) == 0)) return false;
    }
    at = (at + 1) & mask;
  }
  slots_[at] = tag << kIndexBits | entries_.size();
  entries_.push(Entry{h, keys_.size()});
  uint64_t length = n;
  keys_.append(&length, sizeof length);
  keys_.append(key, n);
  return true;
}

// ---------------------------------------------------------------------------
// Validation

Validate::Validate(const ValidationConfig& config, uint64_t seed) : config_(config) {
  for (const ColumnConfig& column : config.columns) {
    ColumnRule& rule = rules_.emplace();
    rule.format = column.hashed ? FormatType::HashSha256Hex : column.format;
    rule.allow_null = column.allow_null;
    rule.has_range = column.has_range;
    rule.range = column.range;
    report_.columns.emplace();
  }
  report_.has_uniqueness = config.has_uniqueness && !config.unique_keys.empty();
  if (report_.has_uniqueness) {
    for (size_t k = 0; k < config.unique_keys.size(); ++k) key_sets_.push(KeySet(seed + k));
    for (size_t k = 0; k < kPendingRows; ++k) pending_.emplace();
  }
}

CellError Validate::validate_cell(const ColumnRule& rule, const Text& cell) {
  if (cell.size == 0) return rule.allow_null ? CellError::None : CellError::EmptyCell;
  const char* s = cell.data;
  size_t n = cell.size;
  switch (rule.format) {
    case FormatType::String:
      break;
    case FormatType::Integer:
      if (!is_i64(s, n)) return CellError::InvalidInteger;
      break;
    case FormatType::Float:
      if (!is_decimal_number(s, n)) return CellError::InvalidFloat;
      break;
    case FormatType::Email: {
      EmailResult result = check_email(s, n);
      if (result == EmailResult::Invalid) return CellError::InvalidEmail;
      if (result == EmailResult::Uppercase) return CellError::UppercaseEmail;
      break;
    }
    case FormatType::DateIso8601:
      if (!check_date(s, n)) return CellError::InvalidDate;
      break;
    case FormatType::PhoneNumberE164:
      if (!check_phone_nr_e164(s, n)) return CellError::InvalidPhone;
      break;
    case FormatType::HashSha256Hex:
      if (!check_hash_sha256_hex(s, n)) return CellError::InvalidSha256;
      break;
  }
  if (rule.has_range) {
    RangeResult result = check_numeric_range(s, n, rule.range);
    if (result == RangeResult::NotANumber) return CellError::NotANumber;
    if (result == RangeResult::OutOfRange) return CellError::OutOfRange;
  }
  return CellError::None;
}

void Validate::record_cell_error(size_t column, uint64_t row, CellError error, const Text& cell) {
  ErrorList& list = report_.columns[column];
  if (!list.count()) return;
  const CellErrorText& text = cell_error_text(error);
  Bytes& out = list.begin_entry();
  out.append("{\"code\":\"");
  out.append(text.code);
  out.append("\",\"message\":\"");
  if (text.before != nullptr) {
    append_json_text(&out, text.before, strlen(text.before));
    append_json_text(&out, cell.data, cell.size);
  }
  append_json_text(&out, text.after, strlen(text.after));
  out.append("\",\"location\":{\"row\":");
  out.append_u64(row);
  out.append(",\"column\":");
  out.append_u64(column);
  out.append("}}");
}

void Validate::check_row(const Vec<Text>& fields) {
  uint64_t row = rows_++;
  bool invalid = false;
  size_t width = fields.size();
  size_t configured = rules_.size();
  if (width != configured) {
    invalid = true;
    if (report_.schema.count()) {
      Bytes& out = report_.schema.begin_entry();
      out.append(width > configured ? "{\"code\":\"TOO_MANY_COLUMNS_PROVIDED\",\"message\":\"Row "
                                    : "{\"code\":\"NOT_ENOUGH_COLUMNS_PROVIDED\",\"message\":\"Row ");
      out.append_u64(row);
      out.append(width > configured ? " has too many columns (configured columns: "
                                    : " has too few columns (configured columns: ");
      out.append_u64(configured);
      out.append(")\",\"row\":");
      out.append_u64(row);
      out.push('}');
    }
  }
  size_t checked = width < configured ? width : configured;
  for (size_t c = 0; c < checked; ++c) {
    CellError error = validate_cell(rules_[c], fields[c]);
    if (error != CellError::None) {
      invalid = true;
      record_cell_error(c, row, error, fields[c]);
    }
  }
  if (key_sets_.empty()) {
    if (invalid) ++report_.invalid_rows;
    return;
  }
  queue_keys(row, invalid, fields);
  if (pending_count_ == kPendingRows) settle_pending();
}

void Validate::queue_keys(uint64_t row, bool invalid, const Vec<Text>& fields) {
  PendingRow& pending = pending_[pending_count_++];
  pending.row = row;
  pending.invalid = invalid;
  pending.keys.clear();
  pending.ends.clear();
  pending.hashes.clear();
  size_t width = fields.size();
  for (size_t k = 0; k < key_sets_.size(); ++k) {
    // Each value with its length, so that no two different keys meet; a
    // column missing from a short row is a value of its own.
    size_t start = pending.keys.size();
    for (uint64_t column : config_.unique_keys[k].columns) {
      if (column < width) {
        uint64_t length = fields[column].size;
        pending.keys.append(&length, sizeof length);
        pending.keys.append(fields[column].data, fields[column].size);
      } else {
        uint64_t missing = UINT64_MAX;
        pending.keys.append(&missing, sizeof missing);
      }
    }
    pending.ends.push(pending.keys.size());
    uint64_t h = key_sets_[k].hash(pending.keys.data() + start, pending.keys.size() - start);
    pending.hashes.push(h);
    key_sets_[k].prefetch(h);
  }
}

void Validate::settle_pending() {
  // First read the slot of every pending key, back to back, so that the
  // cache misses overlap; then settle the rows in order.
  uint64_t peeked = 0;
  for (size_t p = 0; p < pending_count_; ++p) {
    for (size_t k = 0; k < key_sets_.size(); ++k) peeked += key_sets_[k].peek(pending_[p].hashes[k]);
  }
  peeked_ ^= peeked;
  for (size_t p = 0; p < pending_count_; ++p) settle(pending_[p]);
  pending_count_ = 0;
}

void Validate::settle(PendingRow& pending) {
  bool invalid = pending.invalid;
  size_t start = 0;
  for (size_t k = 0; k < key_sets_.size(); ++k) {
    size_t end = pending.ends[k];
    if (!key_sets_[k].insert(pending.keys.data() + start, end - start, pending.hashes[k])) {
      invalid = true;
      if (report_.uniqueness.count()) {
        Bytes& out = report_.uniqueness.begin_entry();
        out.append("{\"code\":\"DUPLICATE_VALUES\",\"location\":{\"row\":");
        out.append_u64(pending.row);
        out.append(",\"columns\":[");
        bool first = true;
        for (uint64_t column : config_.unique_keys[k].columns) {
          if (!first) out.push(',');
          first = false;
          out.append_u64(column);
        }
        out.append("]}}");
      }
    }
    start = end;
  }
  if (invalid) ++report_.invalid_rows;
}

ValidationReport Validate::finish() {
  settle_pending();
  if (rows_ == 0 && config_.has_allow_empty && !config_.allow_empty && report_.table.count()) {
    report_.table.begin_entry().append("{\"code\":\"EMPTY_FILE\",\"message\":\"File contained no records\"}");
  }
  bool too_few = config_.has_at_least && rows_ < config_.at_least;
  bool too_many = config_.has_at_most && rows_ > config_.at_most;
  if ((too_few || too_many) && report_.table.count()) {
    report_.table.begin_entry().append(
        "{\"code\":\"INVALID_NUMBER_OF_ROWS\",\"message\":\"File does not have the correct number of rows\"}");
  }
  return move(report_);
}

}  // namespace tzr::validator
