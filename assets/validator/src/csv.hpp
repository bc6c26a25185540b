// CSV records: comma separated, double quote as the quote character (a
// doubled quote inside quotes is one quote), no header row. Records end at
// "\n", "\r" or "\r\n" outside quotes; empty lines hold no record and are
// skipped. A carriage return that no line feed follows still ends a record,
// but the checker reports it: the runners that write the validated dataset
// out split records at line feeds alone, and would read such a file as
// other rows. Text after a closing quote belongs to the same field, a quote
// inside an unquoted field is an ordinary character, and a quote left open
// runs to the end of the input; the reader says when a record holds one of
// the first and last of these forms, which the checker reports too (Spark
// reads text after a closing quote otherwise, pandas no quote left open).
//
// The reader works on bytes in memory: the whole input (mapped), or a buffer
// that the caller refills, in which case a record that may continue past the
// buffered bytes is left for the next round.
#pragma once

#include "common.hpp"

namespace tzr::validator {

inline bool is_line_break(char c) { return c == '\n' || c == '\r'; }

// The first position from p on that holds no line break, or `limit` when the
// line breaks reach it (p itself when p >= limit).
inline size_t skip_line_breaks(const char* data, size_t p, size_t limit) {
  while (p < limit && is_line_break(data[p])) ++p;
  return p;
}

// The line breaks from p on, up to the first other byte or `end`: where they
// stop, and whether one of them is a carriage return that no line feed
// follows. A carriage return that is the last byte of the data counts as
// such at the end of the input only; before that, `undecided` says that the
// run may go on in data not read yet.
struct LineBreakRun {
  size_t stop;
  bool lone_return;
  bool undecided;
};

inline LineBreakRun scan_line_break_run(const char* data, size_t p, size_t end, bool at_eof) {
  LineBreakRun run{p, false, false};
  while (run.stop < end && is_line_break(data[run.stop])) {
    if (data[run.stop] == '\r') {
      if (run.stop + 1 < end) {
        if (data[run.stop + 1] != '\n') run.lone_return = true;
      } else if (at_eof) {
        run.lone_return = true;
      }
    }
    ++run.stop;
  }
  run.undecided = run.stop == end && !at_eof;
  return run;
}

// The line breaks before the first record of the input, which a streamed
// input may bring in several pieces; they belong to no row.
class LeadingLineBreaks {
 public:
  bool done() const { return done_; }
  bool lone_return() const { return lone_return_; }
  // Looks at the line breaks of data[from, end) and returns where the first
  // record starts, or `end` when they go on to the end of the data.
  size_t skip(const char* data, size_t from, size_t end, bool at_eof) {
    // A carriage return that ended the piece before: the first byte of this
    // one (or the end of the input) decides it.
    if (after_return_ && (from < end ? data[from] != '\n' : at_eof)) lone_return_ = true;
    LineBreakRun run = scan_line_break_run(data, from, end, at_eof);
    lone_return_ = lone_return_ || run.lone_return;
    if (run.stop > from) after_return_ = run.undecided && data[run.stop - 1] == '\r';
    done_ = !run.undecided;
    return run.stop;
  }

 private:
  bool done_ = false;
  bool after_return_ = false;  // the last byte looked at was a carriage return
  bool lone_return_ = false;
};

// The position of the first line break in [from, to), or SIZE_MAX.
size_t find_line_break(const char* data, size_t from, size_t to);

enum class QuoteProblem : uint8_t {
  None,
  TextAfter,  // text between a closing quote and the end of its field
  NotClosed,  // a quote that the input ends in
};

class RecordReader {
 public:
  // read() returns this when the record may continue past the end of the
  // bytes given.
  static constexpr size_t kNeedMore = SIZE_MAX;

  RecordReader() = default;
  ~RecordReader();
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  // Reads the record that starts at data[p] (not a line break) and returns
  // the position after its line break (or `end`). The fields view the data
  // where a field's value stands there whole; other values (quoted fields
  // with doubled quotes or text after the closing quote) are copied into
  // `copies`. With at_eof false, returns kNeedMore instead of guessing about
  // a record that reaches `end`.
  size_t read(const char* data, size_t p, size_t end, bool at_eof, Arena& copies);
  // The fields of the record read last.
  const Text* fields() const { return fields_; }
  // Whether the record read last ended at a line break (the byte before the
  // position read() returned), rather than at the end of the data.
  bool ended_by_line_break() const { return ended_by_line_break_; }
  // The first quoting form of the record read last that other readers do
  // not read as this one does.
  QuoteProblem quote_problem() const { return quote_problem_; }
  size_t field_count() const { return count_; }

  // To be called before reading from other data, or from data that changed.
  void forget() { block_ = kNoBlock; }

 private:
  static constexpr uintptr_t kNoBlock = UINTPTR_MAX - 64;

  Text* grow_fields();

  Text* fields_ = nullptr;
  size_t count_ = 0;
  size_t capacity_ = 0;
  bool ended_by_line_break_ = false;
  QuoteProblem quote_problem_ = QuoteProblem::None;
  Bytes scratch_;
  // Natively, where delimiters were last looked for 64 bytes at a time, and
  // a bit for each comma or line break among them.
  uintptr_t block_ = kNoBlock;
  uint64_t mask_ = 0;
};

}  // namespace tzr::validator
