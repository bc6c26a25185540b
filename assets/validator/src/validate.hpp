// Validation of a table against its configuration, and the report and types
// file that come of it.
//
// The work is split in three. A ChunkChecker reads the records of one chunk
// of the input, checks each row on its own (width, cells) and hashes its
// unique keys; several can run at once on different chunks. A KeyIndex then
// finds the repeated keys, partition by partition, each partition taking the
// chunks in input order. The Merger finally takes the chunks in input
// order: it numbers the rows, writes the recorded errors and keeps the
// totals. So the report is the same however the input was divided.
#pragma once

#include "common.hpp"
#include "config.hpp"
#include "csv.hpp"
#include "phone.hpp"
#include "platform.hpp"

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
  NotUtf8,
  HasNul,
};

// One list of recorded errors with its total. `entries` holds the recorded
// errors as JSON objects separated by commas.
struct ErrorList {
  Bytes entries;
  uint32_t recorded = 0;
  uint64_t total = 0;

  bool full() const { return recorded >= kMaxRecordedErrors; }
  Bytes& begin_entry() {
    if (recorded++ > 0) entries.push(',');
    return entries;
  }
  // "recordedErrors":[...],"numErrorsTotal":N, the members of its object.
  void write_members(Bytes* out) const;
};

struct ValidationReport {
  Vec<ErrorList> columns;  // one per configured column
  ErrorList schema;        // row widths, quoting, carriage returns without a line feed
  ErrorList table;         // empty file, number of rows, such a return before the first row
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

// What every checker reads: the rule of each column and the unique keys.
class TableRules {
 public:
  TableRules(const ValidationConfig& config, uint64_t seed);
  TableRules(const TableRules&) = delete;
  TableRules& operator=(const TableRules&) = delete;

  struct ColumnRule {
    FormatType format;
    bool allow_null;
    bool has_range;
    NumericRange range;
  };

  const ValidationConfig& config;
  Vec<ColumnRule> columns;
  size_t key_count = 0;  // unique keys to check (none without "uniqueness")

  // A keyed hash (SipHash-1-3) of unique key k's value, never 0.
  uint64_t hash(size_t k, const char* key, uint64_t size) const;

 private:
  // Per unique key: the hash's starting state, which depends on the key
  // only.
  struct HashStart {
    uint64_t v0, v1, v2, v3;
  };
  Vec<HashStart> hash_starts_;
};

// A key value that stands in for a column the row lacks: it equals only
// itself.
constexpr uint64_t kMissingValue = UINT64_MAX;

struct RecordedCellError {
  uint64_t row;  // within the chunk
  Text text;
  CellError error;
};

// What is wrong with a whole row.
enum class RowProblem : uint8_t {
  Width,           // not the configured number of fields
  TextAfterQuote,  // text after the closing quote of a value
  QuoteNotClosed,  // a quote that the file ends in
  LoneReturn,      // its line break, or a blank line after it, is a carriage
                   // return that no line feed follows
};

struct RecordedRowError {
  uint64_t row;  // within the chunk
  uint64_t width;
  RowProblem problem;
};

// One unique key's value in one row, as the checker hashed it.
struct KeyRecord {
  uint64_t hash;
  const char* data;
  uint64_t size;      // kMissingValue: a column the row lacks
  uint64_t position;  // row within the chunk x number of unique keys + the key's index
};

// What a checker found in one chunk of the input. Rows are numbered from 0
// within it; texts view the input or `copies`.
//
// Unique keys are looked up in partitions chosen by their hash, so that
// several threads can look them up at once, each partition in row order:
// `keys` holds each partition's values, `repeated` (filled by the look-up)
// the positions of those seen before.
struct ChunkResult {
  static constexpr size_t kNoStart = SIZE_MAX;

  size_t begin = 0;  // where its first record starts (or its limit), kNoStart: not found
  size_t end = 0;    // where reading stopped: the next record's start, or a
                     // record that needs more input
  uint64_t rows = 0;
  uint64_t invalid_rows = 0;  // rows with row or cell errors
  struct Column {
    uint64_t total = 0;
    Vec<RecordedCellError> recorded;  // the first kMaxRecordedErrors
  };
  Vec<Column> columns;
  uint64_t row_error_total = 0;
  Vec<RecordedRowError> row_errors;  // the first kMaxRecordedErrors, in row order
  Vec<Vec<KeyRecord>> keys;        // per partition, in row order
  Vec<Vec<uint64_t>> repeated;     // per partition, ascending positions
  Vec<uint8_t> row_invalid;        // per row, when there are keys: row or cell errors
  Arena copies;

  void reset(size_t column_count, size_t partitions);
};

class ChunkChecker {
 public:
  ChunkChecker(const TableRules& rules, size_t partitions) : rules_(rules), partitions_(partitions) {}

  // Reads and checks the records of data[0, end) that start in [from, limit)
  // (line breaks before a record skipped); a record may run on past limit.
  // With at_eof false the data may continue after `end`: reading stops at a
  // record that reaches it.
  void run(const char* data, size_t from, size_t limit, size_t end, bool at_eof, ChunkResult* out);

 private:
  CellError validate_cell(const TableRules::ColumnRule& rule, const Text& cell);
  // lone_return: the row's line breaks hold a carriage return alone;
  // check_text: its bytes are not all UTF-8 text without NUL, so each cell
  // is tested.
  void check_row(ChunkResult* out, bool lone_return, bool check_text);
  void record_row_error(ChunkResult* out, uint64_t row, RowProblem problem);

  const TableRules& rules_;
  size_t partitions_;
  RecordReader reader_;
  PhoneMatcher phone_;
  Bytes key_;
};

// The partition a key value of this hash is looked up in.
inline size_t key_partition(uint64_t hash, size_t partitions) {
  return static_cast<size_t>(((hash >> 32) * partitions) >> 32);
}

// An array of plain values, zero-filled when made, in memory for large
// tables (platform::allocate_zeroed).
template <typename T>
class Table {
 public:
  Table() = default;
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
  Table(Table&& other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
  }
  Table& operator=(Table&& other) noexcept {
    if (this != &other) {
      release();
      data_ = other.data_;
      size_ = other.size_;
      other.data_ = nullptr;
      other.size_ = 0;
    }
    return *this;
  }
  ~Table() { release(); }

  explicit Table(size_t size)
      : data_(static_cast<T*>(platform::allocate_zeroed(size * sizeof(T)))), size_(size) {}
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }

 private:
  void release() {
    if (data_ != nullptr) platform::release(data_, size_ * sizeof(T));
    data_ = nullptr;
    size_ = 0;
  }

  T* data_ = nullptr;
  size_t size_ = 0;
};

// A set of key values, for finding repeated keys: an open-addressing table
// of 64-bit hashes; values are compared only when their hashes are equal.
//
// Each slot also says where its value is. A value that stays in place
// (within the mapped input, from `base` on) is found by its offset and size,
// packed into the slot; only the others (values copied out of a buffer that
// is reused, missing values, very long or far ones) take an entry in a list
// beside the table. For a mapped input that list stays empty, so the set
// costs sixteen bytes per slot and no more: its pages are new memory that
// the system must clear, which is a large part of the time spent on keys.
class KeySet {
 public:
  explicit KeySet(const char* base);
  // Makes room for about this many values at once, so that the table is
  // not rebuilt again and again as it fills.
  void reserve(size_t values);
  // Asks the processor to fetch the slot where a value of this hash is
  // looked up first, ahead of insert().
  void prefetch(uint64_t hash) const;
  // Reads that slot: where there is no prefetch instruction (WebAssembly),
  // a few such reads in a row overlap their waits instead.
  uint64_t peek(uint64_t hash) const {
    return slots_.empty() ? 0 : slots_[static_cast<size_t>(hash) & mask_].hash;
  }
  // Adds the value; returns false when it was there already. A value that
  // does not stay where it is (`stable` false) is copied into `copies` when
  // added.
  bool insert(const KeyRecord& value, bool stable, Arena& copies);

 private:
  // Slot::where: with kListed set, the index of an entry in listed_;
  // otherwise the value's offset from base_ (shifted by kSizeBits) and its
  // size (the low kSizeBits).
  static constexpr size_t kFirstCapacity = 16;
  static constexpr unsigned kSizeBits = 24;
  static constexpr uint64_t kSizeMask = (uint64_t{1} << kSizeBits) - 1;
  static constexpr uint64_t kListed = uint64_t{1} << 63;
  static constexpr uint64_t kOffsetLimit = kListed >> kSizeBits;
  struct Slot {
    uint64_t hash;   // 0: empty
    uint64_t where;
  };
  struct Entry {
    const char* data;
    uint64_t size;
  };
  void rebuild(size_t capacity);
  bool same(const Slot& slot, const KeyRecord& value) const;

  const char* base_;
  Table<Slot> slots_;
  size_t mask_ = 0;
  size_t count_ = 0;
  Vec<Entry> listed_;
};

// The values of every unique key seen so far, one KeySet per unique key and
// partition. A partition must be given the chunks in input order, and only
// one thread may work on a partition at a time.
class KeyIndex {
 public:
  // Texts within [stable_begin, stable_end) stay in place until the end;
  // other values are copied when kept.
  KeyIndex(const TableRules& rules, size_t partitions, const char* stable_begin, const char* stable_end);
  size_t partitions() const { return partitions_; }
  // Looks up (and adds) the chunk's values of one partition, and notes the
  // repeated ones in chunk->repeated.
  void look_up(ChunkResult* chunk, size_t partition);
  // A hint: about this many rows are to come in all.
  void expect_rows(uint64_t rows);

 private:
  KeySet& set_of(const KeyRecord& record, size_t partition) {
    size_t k = key_count_ == 1 ? 0 : static_cast<size_t>(record.position % key_count_);
    return sets_[k * partitions_ + partition];
  }

  size_t key_count_;
  size_t partitions_;
  uintptr_t stable_begin_;
  uintptr_t stable_end_;
  Vec<KeySet> sets_;  // [key * partitions_ + partition]
  // Per partition, the values that would not stay in place, for all keys:
  // an arena per set would cost a block for every key that sees one.
  Vec<Arena> copies_;
  [[maybe_unused]] uint64_t peeked_ = 0;  // keeps the reads of peek() (WebAssembly)
};

// Builds the report from the chunks, taken in input order after their keys
// were looked up.
class Merger {
 public:
  explicit Merger(const TableRules& rules);

  void merge(const ChunkResult& chunk);
  // A carriage return that no line feed follows stands among the line
  // breaks before the first row.
  void note_leading_lone_return() { leading_lone_return_ = true; }
  // Applies the table rules and hands over the report.
  ValidationReport finish();

 private:
  void record_cell_error(ErrorList& list, size_t column, uint64_t row, const RecordedCellError& error);
  void record_repeated_key(uint64_t row, size_t key);

  const TableRules& rules_;
  uint64_t rows_ = 0;
  bool leading_lone_return_ = false;
  ValidationReport report_;
  Vec<size_t> heads_;  // per partition, while merging repeated keys
};

}  // namespace tzr::validator
