// A streaming CSV reader: comma separated, double quote as the quote
// character (a doubled quote inside quotes is one quote), no header row.
// Records end at "\n", "\r" or "\r\n" outside quotes; empty lines hold no
// record and are skipped. Text after a closing quote belongs to the same
// field, a quote inside an unquoted field is an ordinary character, and a
// quote left open runs to the end of the input.
#pragma once

#include "common.hpp"

namespace tzr::validator {

class CsvReader {
 public:
  explicit CsvReader(int fd);
  ~CsvReader();
  CsvReader(const CsvReader&) = delete;
  CsvReader& operator=(const CsvReader&) = delete;

  // Reads the next record into fields (views valid until the next call).
  // Returns 1 for a record, 0 at the end of the input, -1 on a read error
  // (see error()).
  int next(Vec<Text>& fields);
  int error() const { return error_; }

 private:
  // Moves the unread bytes from `keep` on to the front and reads more.
  // Returns false on a read error.
  bool refill(size_t keep);

  int fd_;
  char* buffer_;
  size_t capacity_;
  size_t pos_ = 0;  // start of unread input
  size_t end_ = 0;  // end of buffered input
  bool eof_ = false;
  int error_ = 0;
  Bytes unquoted_;  // content of quoted fields of the current record
  Vec<size_t> unquoted_at_;  // for each field: offset into unquoted_, or SIZE_MAX
};

}  // namespace tzr::validator
