/*
 * Checks a table chunk by chunk and builds the JSON report. ChunkChecker::run reads the records of
 * a chunk into a ChunkResult: counts, the first errors and, for unique keys, hashed key records
 * spread over partitions. KeyIndex::look_up adds a partition's records to its key sets and notes
 * the positions that repeat an earlier value; Merger::merge then turns chunk rows into file rows
 * and writes the errors out. Look-ups and merges have to follow file order, and a chunk has to be
 * looked up before it is merged. Merger::finish adds the problems of the table as a whole.
 */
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
      // The lead byte tells how many continuation bytes follow: 0xC3 one, 0xE2 two, 0xF0 three. A
      // stray continuation byte such as 0x80 gives -1 and is replaced.
      int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
      // The whole sequence has to lie within the text, so one cut off at the end is invalid and
      // nothing past n is read.
      bool valid = extra > 0 && n - i > static_cast<size_t>(extra);
      uint32_t cp = extra == 1 ? c & 0x1Fu : extra == 2 ? c & 0x0Fu : c & 0x07u;
      for (int k = 1; valid && k <= extra; ++k) {
        valid = (s[i + k] & 0xC0) == 0x80;
        cp = (cp << 6) | (s[i + k] & 0x3Fu);
      }
      if (valid) {
        static const uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        // Refuses longer encodings than needed (C0 80 decodes to 0, below the 0x80 that two bytes
        // must reach), surrogates, and values past the last code point. C3 A9 gives 3 << 6 | 0x29
        // = 0xE9 and passes.
        valid = cp >= minimum[extra] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
      }
      if (valid) {
        out->append(s + i, static_cast<size_t>(extra) + 1);
        i += static_cast<size_t>(extra) + 1;
      } else {
        out->append("\xEF\xBF\xBD");
        // Only the lead byte is given up, so the bytes after it are judged afresh: E2 28 becomes
        // U+FFFD followed by "(".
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
  // Indexed by the numeric value of CellError, so the entries must stay in the order of that enum.
  // Different errors may share a code and differ in the message alone, as the two for email do.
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
      {"INVALID_ENCODING", nullptr, "Cell is not UTF-8 text"},
      {"INVALID_ENCODING", nullptr, "Cell holds a NUL character"},
  };
  return texts[static_cast<int>(error)];
}

// The code and the message after "Row N" of a row problem other than its
// width, whose message also names the configured width.
struct RowProblemText {
  const char* code;
  const char* after;
};

const RowProblemText& row_problem_text(RowProblem problem) {
  // Indexed by the numeric value of RowProblem, in the same order. Merger::merge handles
  // RowProblem::Width itself and does not look it up here.
  static const RowProblemText texts[] = {
      {"", ""},
      {"INVALID_QUOTE", " has text after the closing quote of a value"},
      {"INVALID_QUOTE", " opens a quote that the file does not close"},
      {"INVALID_LINE_BREAK", " ends in a carriage return without a line feed"},
  };
  return texts[static_cast<int>(problem)];
}

// Writes seven bits a byte, lowest first, with the high bit set on all but the last: 300 becomes
// AC 02. Zero still takes one byte.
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

// The four words of the running hash. TableRules::hash does one round for each 8-byte block and
// three at the end; the order of the steps in a round is part of the algorithm.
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
  // Built byte by byte from the top, so neither the alignment of p nor the machine's byte order
  // matters.
  for (int k = 7; k >= 0; --k) v = (v << 8) | p[k];
  return v;
}

}  // namespace

// ---------------------------------------------------------------------------
// Report

void ErrorList::write_members(Bytes* out) const {
  out->append("\"recordedErrors\":[");
  // The entries are already JSON text and go in as they are. The total may be larger than their
  // number, because errors go on being counted after recording stops.
  out->append(entries);
  out->append("],\"numErrorsTotal\":");
  out->append_u64(total);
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
    out->push(',');
    columns[c].write_members(out);
    out->push('}');
  }
  out->append("],\"schema\":{");
  schema.write_members(out);
  out->append("},\"table\":{");
  table.write_members(out);
  out->push('}');
  if (has_uniqueness) {
    out->append(",\"uniqueness\":{");
    uniqueness.write_members(out);
    out->push('}');
  }
  out->append(",\"outcome\":\"");
  out->append(passed() ? "PASSED" : "FAILED");
  out->append("\",\"numInvalidRowsTotal\":");
  out->append_u64(invalid_rows);
  out->append("}}");
}

// Writes the column names and types as nested messages, each part a tag byte followed by a varint
// or by a length and content. A length comes before its content, so the parts are built from the
// inside out. A required string column "id" has the type 08 01; with its name that makes 8 bytes,
// the schema is 0A 08 and those 8, and the output starts with the schema's length, 10.
void write_types_file(const ValidationConfig& config, Bytes* out) {
  Bytes schema;
  for (size_t c = 0; c < config.columns.size(); ++c) {
    const ColumnConfig& column = config.columns[c];
    Bytes name;
    if (column.has_name && column.name.size() > 0) {
      name.append(column.name);
    } else {
      // A column without a name, or with an empty one, is named by its index from 0: the fourth is
      // "c3".
      name.push('c');
      name.append_u64(c);
    }
    uint64_t primitive = 1;  // string
    // A hashed column holds hex text, so it stays a string even when its format is a number.
    if (!column.hashed && column.format == FormatType::Integer) primitive = 0;
    if (!column.hashed && column.format == FormatType::Float) primitive = 2;
    Bytes type;
    // A value of 0 is left out, so the type of a required integer column is empty and its length
    // is written as 0.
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
// Rules

TableRules::TableRules(const ValidationConfig& config, uint64_t seed) : config(config) {
  for (const ColumnConfig& column : config.columns) {
    ColumnRule& rule = columns.emplace();
    // The cells of a hashed column hold hashes, so they are checked as such and not by the format
    // of the values that were hashed.
    rule.format = column.hashed ? FormatType::HashSha256Hex : column.format;
    rule.allow_null = column.allow_null;
    rule.has_range = column.has_range;
    rule.range = column.range;
  }
  // Zero when uniqueness is not configured; the key work in check_row, look_up and merge depends
  // on this count.
  key_count = config.has_uniqueness ? config.unique_keys.size() : 0;
  for (size_t k = 0; k < key_count; ++k) {
    // Each unique key gets a starting state of its own, so the same value hashes differently under
    // different keys. The states are made once here because hash starts from them for each value.
    uint64_t k0 = seed + k;
    uint64_t k1 = k0 * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
    hash_starts_.push(HashStart{k0 ^ 0x736f6d6570736575ull, k1 ^ 0x646f72616e646f6dull, k0 ^ 0x6c7967656e657261ull,
                                k1 ^ 0x7465646279746573ull});
  }
}

// Hashes a value for the unique key k. With n equal to kMissingValue the pointer is not read, so
// it may be null.
uint64_t TableRules::hash(size_t k, const char* key, uint64_t n) const {
  const HashStart& start = hash_starts_[k];
  SipState st{start.v0, start.v1, start.v2, start.v3};
  uint64_t last;
  if (n == kMissingValue) {
    last = 0xFFull << 56 | 1;  // no value of 0 to 7 bytes has this last block
  } else {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(key);
    // The part made of whole 8-byte blocks: for 13 bytes full is 8, and t below is 5.
    size_t full = n & ~uint64_t{7};
    for (size_t i = 0; i < full; i += 8) {
      uint64_t m = load_le64(s + i);
      st.v3 ^= m;
      st.round();
      st.v0 ^= m;
    }
    // The last 0 to 7 bytes, little-endian, read with loads that stay
    // within the value.
    const unsigned char* tail = s + full;
    size_t t = n - full;
    uint64_t rest = 0;
    // Two 4-byte loads that may overlap. For t = 5 the second covers bytes 1 to 4; shifting it
    // right by 24 leaves byte 4, which then goes to bit 32. For t = 4 the shift by 32 leaves
    // nothing of it.
    if (t >= 4) {
      uint32_t low, high;
      memcpy(&low, tail, 4);
      memcpy(&high, tail + t - 4, 4);
      rest = low | (static_cast<uint64_t>(high) >> (8 * (8 - t))) << 32;
    } else if (t > 0) {
      // Covers 1 to 3 bytes without a loop: for t = 3 bytes 0, 1 and 2 land at bits 0, 8 and 16.
      // For t = 1 the same byte is combined three times in one place, which changes nothing.
      rest = tail[0] | static_cast<uint64_t>(tail[t >> 1]) << (8 * (t >> 1)) |
             static_cast<uint64_t>(tail[t - 1]) << (8 * (t - 1));
    }
    // The rest fills at most the lower 7 bytes, so the top byte is free for the length modulo 256.
    // It tells apart values that differ only in trailing zero bytes.
    last = static_cast<uint64_t>(n) << 56 | rest;
  }
  st.v3 ^= last;
  st.round();
  st.v0 ^= last;
  st.v2 ^= 0xFF;
  st.round();
  st.round();
  st.round();
  uint64_t h = st.v0 ^ st.v1 ^ st.v2 ^ st.v3;
  // KeySet marks an empty slot with hash 0, so no value may have it.
  return h == 0 ? 1 : h;
}

// ---------------------------------------------------------------------------
// Checking a chunk of the input

void ChunkResult::reset(size_t column_count, size_t partitions) {
  begin = end = 0;
  rows = invalid_rows = 0;
  // A result used again with the same number of columns keeps its lists and only empties them; the
  // lists per partition below are treated alike.
  if (columns.size() != column_count) {
    columns.clear();
    for (size_t c = 0; c < column_count; ++c) columns.emplace();
  } else {
    for (Column& column : columns) {
      column.total = 0;
      column.recorded.clear();
    }
  }
  row_error_total = 0;
  row_errors.clear();
  if (keys.size() != partitions) {
    keys.clear();
    repeated.clear();
    for (size_t p = 0; p < partitions; ++p) {
      keys.emplace();
      repeated.emplace();
    }
  } else {
    for (size_t p = 0; p < partitions; ++p) {
      keys[p].clear();
      repeated[p].clear();
    }
  }
  row_invalid.clear();
  // Recorded errors and key records may point into these copies, so a result has to be looked up
  // and merged before it is reset.
  copies.clear();
}

// Inlined into the row loop: the checks it calls are the real work.
[[gnu::always_inline]] inline CellError ChunkChecker::validate_cell(const TableRules::ColumnRule& rule,
                                                                   const Text& cell) {
  // An empty cell is settled here whatever the format, so the checks below see at least one byte.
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
      if (rule.has_range) {
        // The format and the range read the same number: read it once.
        double value;
        if (!parse_decimal_double(s, n, &value)) return CellError::InvalidFloat;
        return compare_with_range(value, rule.range) == RangeResult::InRange ? CellError::None
                                                                             : CellError::OutOfRange;
      }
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
      if (!check_phone_nr_e164(s, n, phone_)) return CellError::InvalidPhone;
      break;
    case FormatType::HashSha256Hex:
      if (!check_hash_sha256_hex(s, n)) return CellError::InvalidSha256;
      break;
  }
  // Reached by the other formats when they have a range. A string column can therefore hold a
  // value that is no number, which has an error of its own.
  if (rule.has_range) {
    RangeResult result = check_numeric_range(s, n, rule.range);
    if (result == RangeResult::NotANumber) return CellError::NotANumber;
    if (result == RangeResult::OutOfRange) return CellError::OutOfRange;
  }
  return CellError::None;
}

// Checks the records that start in [from, limit). The last of them may run on past limit as far as
// end, so out->end can lie beyond limit; it is where the next record would start.
void ChunkChecker::run(const char* data, size_t from, size_t limit, size_t end, bool at_eof, ChunkResult* out) {
  out->reset(rules_.columns.size(), rules_.key_count > 0 ? partitions_ : 0);
  reader_.forget();
  if (limit > end) limit = end;
  size_t p = skip_line_breaks(data, from, limit);
  out->begin = p;
  while (p < limit) {
    size_t next = reader_.read(data, p, end, at_eof, out->copies);
    // The record is not complete in the data at hand. Nothing of it has been counted, and out->end
    // stays at its start so that it can be read again from there.
    if (next == RecordReader::kNeedMore) break;
    // Every reader downstream reads the file as UTF-8 (pandas ends a value
    // at a NUL), and no message may quote bytes that are not text. Cells are
    // cut at ASCII bytes, so when the record's bytes are UTF-8 text without
    // NUL, so is each cell: only the cells of the rare record that is not
    // are looked at one by one.
    bool check_text = !is_text_ascii(data + p, next - p) &&
                      (!is_utf8_text(data + p, next - p) || memchr(data + p, 0, next - p) != nullptr);
    bool lone_return = false;
    if (reader_.ended_by_line_break()) {
      // The record's line break and the blank lines after it belong to the
      // record: they are looked at whole, past `limit` if need be, so that
      // the chunk where the record starts judges every one of them, and the
      // next record starts where they stop.
      LineBreakRun run = scan_line_break_run(data, next - 1, end, at_eof);
      // Leaves before check_row, so the record is not counted now and again when it is read anew.
      if (run.undecided) break;  // read again when more data is there
      lone_return = run.lone_return;
      next = run.stop;
    }
    check_row(out, lone_return, check_text);
    p = next;
  }
  out->end = p;
}

void ChunkChecker::record_row_error(ChunkResult* out, uint64_t row, RowProblem problem) {
  // The total goes on counting past the limit. Keeping that many per chunk is enough, as the
  // report does not take more than its own limit from all chunks together.
  if (out->row_error_total++ < kMaxRecordedErrors) {
    out->row_errors.push(RecordedRowError{row, reader_.field_count(), problem});
  }
}

void ChunkChecker::check_row(ChunkResult* out, bool lone_return, bool check_text) {
  const Text* fields = reader_.fields();
  const TableRules::ColumnRule* rules = rules_.columns.data();
  // Counted from the start of the chunk; Merger::merge adds the rows of the chunks before it.
  uint64_t row = out->rows++;
  bool invalid = false;
  size_t width = reader_.field_count();
  size_t configured = rules_.columns.size();
  QuoteProblem quote = reader_.quote_problem();
  if (width != configured || quote != QuoteProblem::None || lone_return) {
    invalid = true;
    // One row can give several errors here, yet it is counted as one invalid row below.
    if (width != configured) record_row_error(out, row, RowProblem::Width);
    if (quote == QuoteProblem::TextAfter) record_row_error(out, row, RowProblem::TextAfterQuote);
    if (quote == QuoteProblem::NotClosed) record_row_error(out, row, RowProblem::QuoteNotClosed);
    if (lone_return) record_row_error(out, row, RowProblem::LoneReturn);
  }
  // A row of the wrong width still has its cells checked, as far as both a cell and a rule exist.
  size_t checked = width < configured ? width : configured;
  for (size_t c = 0; c < checked; ++c) {
    CellError error = CellError::None;
    // Comes before the rule of the column, so a cell that is not text gets this error and no
    // format error as well.
    if (check_text && !is_utf8_text(fields[c].data, fields[c].size)) {
      error = CellError::NotUtf8;
    } else if (check_text && memchr(fields[c].data, 0, fields[c].size) != nullptr) {
      error = CellError::HasNul;
    } else {
      error = validate_cell(rules[c], fields[c]);
    }
    if (error != CellError::None) {
      invalid = true;
      ChunkResult::Column& column = out->columns[c];
      if (column.total++ < kMaxRecordedErrors) column.recorded.push(RecordedCellError{row, fields[c], error});
    }
  }
  if (invalid) ++out->invalid_rows;
  size_t key_count = rules_.key_count;
  // Returns before row_invalid is filled. Merger::merge reads that list only for repeated keys,
  // which cannot occur without unique keys.
  if (key_count == 0) return;
  for (size_t k = 0; k < key_count; ++k) {
    const Vec<uint64_t>& columns = rules_.config.unique_keys[k].columns;
    KeyRecord record;
    // Row and key in one number that sorts by row and then by key. With 2 keys, row 5 and key 1
    // give 11, and merge gets them back as 11 / 2 = 5 and 11 % 2 = 1.
    record.position = row * key_count + k;
    if (columns.size() == 1) {
      uint64_t column = columns[0];
      // A single column needs no joined key: the record points at the cell itself, and nothing is
      // copied here.
      if (column < width) {
        record.data = fields[column].data;
        record.size = fields[column].size;
      } else {
        record.data = nullptr;
        record.size = kMissingValue;
      }
    } else {
      // Each value with its length, so that no two different keys meet; a
      // column missing from a short row is a value of its own.
      key_.clear();
      for (uint64_t column : columns) {
        if (column < width) {
          // Without the lengths "ab","c" and "a","bc" would both join to "abc"; with them the
          // first starts with 2 and the second with 1.
          uint64_t length = fields[column].size;
          key_.append(&length, sizeof length);
          key_.append(fields[column].data, fields[column].size);
        } else {
          uint64_t missing = kMissingValue;
          key_.append(&missing, sizeof missing);
        }
      }
      // The buffer key_ is filled again for the next key, so the record needs a copy that lives as
      // long as the chunk's result.
      record.data = out->copies.copy(key_.data(), key_.size());
      record.size = key_.size();
    }
    record.hash = rules_.hash(k, record.data, record.size);
    // The partition follows from the hash, so equal values of a key meet in the same partition
    // whichever chunk they come from.
    out->keys[key_partition(record.hash, partitions_)].push(record);
  }
  out->row_invalid.push(invalid ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Unique keys

// The table is made at the first value: a configuration may name a great
// many unique keys, and most of them may see few values or none.
KeySet::KeySet(const char* base) : base_(base) {}

void KeySet::reserve(size_t values) {
  // Doubles until the values fill at most 70%: 1024 slots are too few for 1000 values (10000 >
  // 7168), 2048 are enough (10000 <= 14336). The table is not made smaller.
  size_t capacity = slots_.size() > kFirstCapacity ? slots_.size() : kFirstCapacity;
  while (10 * values > 7 * capacity) capacity *= 2;
  if (capacity > slots_.size()) rebuild(capacity);
}

void KeySet::rebuild(size_t capacity) {
  Table<Slot> old = move(slots_);
  slots_ = Table<Slot>(capacity);
  // Works as a mask only when the capacity is a power of two; growing by doubling keeps it one.
  mask_ = capacity - 1;
  for (size_t k = 0; k < old.size(); ++k) {
    const Slot& slot = old[k];
    // Hash 0 is an empty slot. The others are placed by their stored hash without comparing
    // values, since those in the table are already distinct. Entries in listed_ do not move, so
    // their indexes stay valid.
    if (slot.hash == 0) continue;
    size_t at = static_cast<size_t>(slot.hash) & mask_;
    while (slots_[at].hash != 0) at = (at + 1) & mask_;
    slots_[at] = slot;
  }
}

// Only a hint to the processor, which does not fault on a bad address, so it may come before the
// table is made.
void KeySet::prefetch(uint64_t hash) const { __builtin_prefetch(slots_.data() + (static_cast<size_t>(hash) & mask_)); }

bool KeySet::same(const Slot& slot, const KeyRecord& value) const {
  const char* data;
  uint64_t size;
  // A slot stores its value in one of two ways: as an index into listed_ when the kListed bit is
  // set, otherwise as an offset from base_ with the size in the low bits.
  if ((slot.where & kListed) != 0) {
    const Entry& entry = listed_[static_cast<size_t>(slot.where & ~kListed)];
    data = entry.data;
    size = entry.size;
  } else {
    data = base_ + (slot.where >> kSizeBits);
    size = slot.where & kSizeMask;
  }
  // Two missing values are equal without any bytes to compare, and so are two empty ones, whose
  // pointers memcmp should not be given.
  return size == value.size && (size == kMissingValue || size == 0 || memcmp(data, value.data, size) == 0);
}

// Returns false when the value is already there, leaving the first one in place. Stable says that
// the bytes lie in memory that outlives the set and starts at base_; other bytes are copied.
bool KeySet::insert(const KeyRecord& value, bool stable, Arena& copies) {
  // At most 70% full: probes stay short, and the table small.
  if (10 * (count_ + 1) > 7 * slots_.size()) rebuild(slots_.empty() ? kFirstCapacity : slots_.size() * 2);
  size_t at = static_cast<size_t>(value.hash) & mask_;
  // The search ends because at least 30% of the slots are empty.
  for (;;) {
    const Slot& slot = slots_[at];
    if (slot.hash == 0) break;
    // The full hash is compared first, so the bytes of the value are fetched only when it agrees.
    if (slot.hash == value.hash && same(slot, value)) return false;
    at = (at + 1) & mask_;
  }
  uint64_t where;
  uint64_t offset = stable ? static_cast<uint64_t>(value.data - base_) : 0;
  // The short form is for values whose size and offset both fit into one word next to the kListed
  // bit; the rest get an entry in listed_.
  if (stable && value.size < kSizeMask && offset < kOffsetLimit) {
    where = offset << kSizeBits | value.size;
  } else {
    const char* data = value.data;
    // Bytes that are not stable may be gone once the chunk's result is used again. A missing value
    // has none to copy.
    if (!stable && value.size != kMissingValue) data = copies.copy(value.data, value.size);
    where = kListed | listed_.size();
    listed_.push(Entry{data, value.size});
  }
  slots_[at] = Slot{value.hash, where};
  ++count_;
  return true;
}

KeyIndex::KeyIndex(const TableRules& rules, size_t partitions, const char* stable_begin, const char* stable_end)
    : key_count_(rules.key_count),
      partitions_(partitions),
      stable_begin_(reinterpret_cast<uintptr_t>(stable_begin)),
      stable_end_(reinterpret_cast<uintptr_t>(stable_end)) {
  // One set for each pair of unique key and partition, and one arena per partition. Partitions
  // share neither, so different ones can be looked up at the same time.
  for (size_t s = 0; s < key_count_ * partitions_; ++s) sets_.push(KeySet(stable_begin));
  for (size_t p = 0; p < partitions_; ++p) copies_.emplace();
}

void KeyIndex::expect_rows(uint64_t rows) {
  // The hash spreads the rows about evenly, so each set expects its share; the 1 covers the
  // remainder of the division.
  for (KeySet& set : sets_) set.reserve(rows / partitions_ + 1);
}

// Adds the records of one partition and lists those already seen. For a given partition the chunks
// must come in file order, since the first value to arrive counts as the original. Records stand
// in ascending position, so the repeated list is ascending too, which merge relies on.
void KeyIndex::look_up(ChunkResult* chunk, size_t partition) {
  if (key_count_ == 0) return;
  const Vec<KeyRecord>& records = chunk->keys[partition];
  Vec<uint64_t>& repeated = chunk->repeated[partition];
  Arena& copies = copies_[partition];
  size_t n = records.size();
  auto insert = [&](const KeyRecord& record) {
    uintptr_t at = reinterpret_cast<uintptr_t>(record.data);
    // A missing value has a null pointer and falls outside the range; insert then puts it into
    // listed_ without copying.
    bool stable = at >= stable_begin_ && at < stable_end_;
    if (!set_of(record, partition).insert(record, stable, copies)) repeated.push(record.position);
  };
#if defined(__wasm__)
  // Sixteen values at a time: first their slots are read one after the
  // other, so that the waits for memory overlap, then they are added.
  constexpr size_t kGroup = 16;
  // The sum has no meaning. Storing it in peeked_ keeps the compiler from dropping the reads as
  // unused.
  uint64_t peeked = 0;
  for (size_t group = 0; group < n; group += kGroup) {
    // The last group may be short: 20 values make groups of 16 and 4.
    size_t stop = n - group > kGroup ? group + kGroup : n;
    for (size_t r = group; r < stop; ++r) peeked += set_of(records[r], partition).peek(records[r].hash);
    for (size_t r = group; r < stop; ++r) insert(records[r]);
  }
  peeked_ ^= peeked;
#else
  // The slots of values a little ahead are fetched in the meantime.
  constexpr size_t kAhead = 32;
  for (size_t r = 0; r < n; ++r) {
    if (r + kAhead < n) set_of(records[r + kAhead], partition).prefetch(records[r + kAhead].hash);
    insert(records[r]);
  }
#endif
}

// ---------------------------------------------------------------------------
// Merging

Merger::Merger(const TableRules& rules) : rules_(rules) {
  // Each configured column has its list from the start, so the report names columns without errors
  // too.
  for (size_t c = 0; c < rules.columns.size(); ++c) report_.columns.emplace();
  report_.has_uniqueness = rules.key_count > 0;
}

void Merger::record_cell_error(ErrorList& list, size_t column, uint64_t row, const RecordedCellError& error) {
  const CellErrorText& text = cell_error_text(error.error);
  Bytes& out = list.begin_entry();
  out.append("{\"code\":\"");
  out.append(text.code);
  out.append("\",\"message\":\"");
  // The value comes from the input and has to be escaped, or a quote in it would end the JSON
  // string early.
  if (text.before != nullptr) {
    append_json_text(&out, text.before, strlen(text.before));
    append_json_text(&out, error.text.data, error.text.size);
  }
  append_json_text(&out, text.after, strlen(text.after));
  out.append("\",\"location\":{\"row\":");
  out.append_u64(row);
  out.append(",\"column\":");
  out.append_u64(column);
  out.append("}}");
}

void Merger::record_repeated_key(uint64_t row, size_t key) {
  // The entry names the row and columns but not the repeated value.
  Bytes& out = report_.uniqueness.begin_entry();
  out.append("{\"code\":\"DUPLICATE_VALUES\",\"location\":{\"row\":");
  out.append_u64(row);
  out.append(",\"columns\":[");
  bool first = true;
  for (uint64_t column : rules_.config.unique_keys[key].columns) {
    if (!first) out.push(',');
    first = false;
    out.append_u64(column);
  }
  out.append("]}}");
}

// Adds one chunk to the report. Chunks must come in file order, because rows_ holds the rows
// merged so far and is what turns chunk rows into file rows.
void Merger::merge(const ChunkResult& chunk) {
  uint64_t base = rows_;
  for (size_t c = 0; c < chunk.columns.size(); ++c) {
    ErrorList& list = report_.columns[c];
    const ChunkResult::Column& column = chunk.columns[c];
    list.total += column.total;
    for (const RecordedCellError& error : column.recorded) {
      // The total is already added above, so stopping here loses only the text of further errors.
      if (list.full()) break;
      record_cell_error(list, c, base + error.row, error);
    }
  }

  size_t configured = rules_.columns.size();
  report_.schema.total += chunk.row_error_total;
  for (const RecordedRowError& error : chunk.row_errors) {
    if (report_.schema.full()) break;
    Bytes& out = report_.schema.begin_entry();
    if (error.problem != RowProblem::Width) {
      const RowProblemText& text = row_problem_text(error.problem);
      out.append("{\"code\":\"");
      out.append(text.code);
      out.append("\",\"message\":\"Row ");
      out.append_u64(base + error.row);
      out.append(text.after);
      out.append("\",\"row\":");
      out.append_u64(base + error.row);
      out.push('}');
      continue;
    }
    bool too_many = error.width > configured;
    out.append(too_many ? "{\"code\":\"TOO_MANY_COLUMNS_PROVIDED\",\"message\":\"Row "
                        : "{\"code\":\"NOT_ENOUGH_COLUMNS_PROVIDED\",\"message\":\"Row ");
    out.append_u64(base + error.row);
    out.append(too_many ? " has too many columns (configured columns: " : " has too few columns (configured columns: ");
    out.append_u64(configured);
    out.append(")\",\"row\":");
    out.append_u64(base + error.row);
    out.push('}');
  }

  report_.invalid_rows += chunk.invalid_rows;
  // Repeated keys in row order, then key order: each partition's list is
  // ascending, so the lists are merged.
  size_t key_count = rules_.key_count;
  size_t partitions = chunk.repeated.size();
  // For each partition, the index of the next repeat not yet taken.
  heads_.assign_zeroed(partitions);
  uint64_t last_row = UINT64_MAX;
  for (;;) {
    // The maximum stands for no repeat left in any list. With 2 keys and the lists {3, 8} and {5},
    // the loop takes 3, 5 and 8: row 1 key 1, row 2 key 1, row 4 key 0.
    uint64_t next = UINT64_MAX;
    size_t from = 0;
    for (size_t p = 0; p < partitions; ++p) {
      const Vec<uint64_t>& list = chunk.repeated[p];
      if (heads_[p] < list.size() && list[heads_[p]] < next) {
        next = list[heads_[p]];
        from = p;
      }
    }
    if (next == UINT64_MAX) break;
    ++heads_[from];
    // No division by zero: without unique keys there are no repeats, and the loop has ended before
    // this line.
    uint64_t row = next / key_count;
    ++report_.uniqueness.total;
    if (!report_.uniqueness.full()) record_repeated_key(base + row, static_cast<size_t>(next % key_count));
    // Repeats in the same row come one after another, so comparing with the last row counts it
    // once. A row that check_row found invalid is already in chunk.invalid_rows and is not added
    // again.
    if (row != last_row) {
      last_row = row;
      if (!chunk.row_invalid[row]) ++report_.invalid_rows;
    }
  }
  // Comes last, as the rows above are counted from the old value.
  rows_ += chunk.rows;
}

// Call this once, after the last merge: the row limits need the final count, and the report is
// moved out.
ValidationReport Merger::finish() {
  const ValidationConfig& config = rules_.config;
  // The increment is on the right of &&, here and below, so the total grows only when the problem
  // is there, even if the entry is no longer recorded.
  if (leading_lone_return_ && report_.table.total++ < kMaxRecordedErrors) {
    report_.table.begin_entry().append(
        "{\"code\":\"INVALID_LINE_BREAK\",\"message\":\"A line break before the first row is a carriage return "
        "without a line feed\"}");
  }
  if (rows_ == 0 && config.has_allow_empty && !config.allow_empty && report_.table.total++ < kMaxRecordedErrors) {
    report_.table.begin_entry().append("{\"code\":\"EMPTY_FILE\",\"message\":\"File contained no records\"}");
  }
  // Judged apart from the check for an empty file, so a file without rows can get both errors. A
  // limit that is not configured does not count.
  bool too_few = config.has_at_least && rows_ < config.at_least;
  bool too_many = config.has_at_most && rows_ > config.at_most;
  if ((too_few || too_many) && report_.table.total++ < kMaxRecordedErrors) {
    report_.table.begin_entry().append(
        "{\"code\":\"INVALID_NUMBER_OF_ROWS\",\"message\":\"File does not have the correct number of rows\"}");
  }
  return move(report_);
}

}  // namespace tzr::validator
