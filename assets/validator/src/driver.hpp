// Reading the input and running the checks over it: natively, a regular file
// is mapped and its chunks are checked on several threads at once; other
// inputs (and every input of the WASI build) are read in large pieces and
// checked on one thread. Either way the report is the same.
#pragma once

#include "common.hpp"
#include "validate.hpp"

namespace tzr::validator {

// The validator: built from the configuration, it checks every row of the
// input (ChunkChecker::check_row) and yields the report.
class Validate {
 public:
  // `seed` keys the hashes of unique keys (it never changes the report).
  Validate(const ValidationConfig& config, uint64_t seed) : rules_(config, seed) {}

  // Validates every record of the input open on fd. Returns false when the
  // input cannot be read (*error set).
  bool run(int fd, ValidationReport* report, int* error);

 private:
  TableRules rules_;
};

}  // namespace tzr::validator
