// CSV records: comma separated, double quote as the quote character (a
// doubled quote inside quotes is one quote), no header row. Records end at
// "\n", "\r" or "\r\n" outside quotes; empty lines hold no record and are
// skipped. Text after a closing quote belongs to the same field, a quote
// inside an unquoted field is an ordinary character, and a quote left open
// runs to the end of the input.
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

// The position of the first line break in [from, to), or SIZE_MAX.
size_t find_line_break(const char* data, size_t from, size_t to);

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
  size_t field_count() const { return count_; }

  // To be called before reading from other data, or from data that changed.
  void forget() { block_ = kNoBlock; }

 private:
  static constexpr uintptr_t kNoBlock = UINTPTR_MAX - 64;

  Text* grow_fields();

  Text* fields_ = nullptr;
  size_t count_ = 0;
  size_t capacity_ = 0;
  Bytes scratch_;
  // Natively, where delimiters were last looked for 64 bytes at a time, and
  // a bit for each comma or line break among them.
  uintptr_t block_ = kNoBlock;
  uint64_t mask_ = 0;
};

}  // namespace tzr::validator
