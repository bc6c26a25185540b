// Validation of a table against its configuration, row by row, and the
// report and types file that come of it.
#pragma once

#include "common.hpp"
#include "config.hpp"

namespace tzr::validator {

// At most this many errors are recorded in each list of the report; the
// totals count every error.
constexpr uint32_t kMaxRecordedErrors = 500;

enum class CellError : uint8_t {
  None,
  EmptyCell,
  InvalidInteger,
  InvalidFloat,
  InvalidEmail,
  UppercaseEmail,
  InvalidDate,
  InvalidPhone,
  InvalidSha256,
  NotANumber,
  OutOfRange,
};

// One list of recorded errors with its total. `entries` holds the recorded
// errors as JSON objects separated by commas.
struct ErrorList {
  Bytes entries;
  uint32_t recorded = 0;
  uint64_t total = 0;

  // Counts an error; true when it is to be recorded (the caller then writes
  // it with begin_entry()).
  bool count() {
    ++total;
    return recorded < kMaxRecordedErrors;
  }
  Bytes& begin_entry() {
    if (recorded++ > 0) entries.push(',');
    return entries;
  }
  void write(Bytes* out) const;  // {"recordedErrors":[...],"numErrorsTotal":N}
};

struct ValidationReport {
  Vec<ErrorList> columns;  // one per configured column
  ErrorList schema;        // row widths
  ErrorList table;         // empty file, number of rows
  bool has_uniqueness = false;
  ErrorList uniqueness;    // duplicated keys
  uint64_t invalid_rows = 0;

  bool passed() const;
  // The report document {"version":"v0","report":{...}} as compact JSON.
  void write(Bytes* out) const;
};

// The column types of the table for the SQL worker downstream: a
// length-delimited table schema message, one named column per configured
// column with its primitive type (0 integer, 1 string, 2 float) and whether
// it may be null.
void write_types_file(const ValidationConfig& config, Bytes* out);

// A set of byte strings, for finding repeated keys. The table holds one
// 64-bit word per slot (a tag from the hash and the entry number), so that
// probing touches as little memory as possible; keys live in one arena.
class KeySet {
 public:
  explicit KeySet(uint64_t seed);
  uint64_t hash(const char* key, size_t n) const;
  // Asks the processor to fetch the slot where a key of this hash is looked
  // up first, ahead of insert().
  void prefetch(uint64_t hash) const;
  // Reads that slot (the caller keeps the value so the read stays): a few
  // such reads in a row overlap where no prefetch instruction exists.
  uint64_t peek(uint64_t hash) const;
  // Adds the key (with hash(key, n) given); returns false when it was there
  // already.
  bool insert(const char* key, size_t n, uint64_t hash);

 private:
  struct Entry {
    uint64_t hash;
    uint64_t offset;  // of the key in keys_: its length (8 bytes), then its bytes
  };
  void grow();

  uint64_t k0_, k1_;
  Vec<uint64_t> slots_;  // 0: empty; else a tag and an entry index
  Vec<Entry> entries_;
  Bytes keys_;
};

class Validate {
 public:
  Validate(const ValidationConfig& config, uint64_t seed);

  // Checks one record: its width, each cell against its column and the
  // configured unique keys.
  void check_row(const Vec<Text>& fields);
  // Applies the table rules and hands over the report.
  ValidationReport finish();

 private:
  struct ColumnRule {
    FormatType format;
    bool allow_null;
    bool has_range;
    NumericRange range;
  };
  // A row whose keys wait to be looked up: the look-ups of a few rows are
  // started together so that their memory accesses overlap. Rows are
  // settled in order, so the first of equal keys is always the earliest row.
  struct PendingRow {
    uint64_t row = 0;
    bool invalid = false;  // cell or width errors found already
    Bytes keys;            // the key of each unique key, back to back
    Vec<size_t> ends;      // where each key ends in `keys`
    Vec<uint64_t> hashes;
  };
  static constexpr size_t kPendingRows = 16;

  static CellError validate_cell(const ColumnRule& rule, const Text& cell);
  void record_cell_error(size_t column, uint64_t row, CellError error, const Text& cell);
  void queue_keys(uint64_t row, bool invalid, const Vec<Text>& fields);
  void settle_pending();
  void settle(PendingRow& pending);

  const ValidationConfig& config_;
  Vec<ColumnRule> rules_;
  Vec<KeySet> key_sets_;
  Vec<PendingRow> pending_;
  size_t pending_count_ = 0;
  uint64_t peeked_ = 0;
  uint64_t rows_ = 0;
  ValidationReport report_;
};

}  // namespace tzr::validator
