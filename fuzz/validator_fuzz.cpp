// Drives the validator program's code with arbitrary tables and
// configurations. It is built with tiny pieces (61-byte chunks checked on
// three threads, 16-byte reads), so that records, quoted fields and line
// breaks fall across every kind of boundary.
//
// Input: the first byte picks one of the configurations below; when it is
// 0xFF, the configuration is instead the text up to the first NUL byte. The
// rest is the table.
//
// Properties checked on every input:
//   - no crash, no sanitizer report, no hang;
//   - the table read from a mapped file (chunks on threads) and from a pipe
//     (one piece after the other) gives the same report, byte for byte,
//     though the two runs hash the unique keys with different seeds.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "config.hpp"
#include "driver.hpp"
#include "validate.hpp"

namespace tzr::validator {

[[noreturn]] void out_of_memory() { __builtin_trap(); }

}  // namespace tzr::validator

namespace {

using namespace tzr::validator;

[[noreturn]] void violated() { __builtin_trap(); }

constexpr std::string_view kConfigs[] = {
    // Every format, nullable and not, ranges, and unique keys of one and of
    // several columns, one of them beyond the configured columns.
    R"({"version":"v0","config":{"columns":[)"
    R"({"name":"i","formatType":"INTEGER","allowNull":false,"inRange":{"greaterThanEquals":-5,"lessThan":100}},)"
    R"({"name":"f","formatType":"FLOAT","allowNull":true,"inRange":{"greaterThan":0.5,"lessThanEquals":1e3}},)"
    R"({"name":"e","formatType":"EMAIL","allowNull":true},)"
    R"({"name":"d","formatType":"DATE_ISO8601","allowNull":false},)"
    R"({"name":"p","formatType":"PHONE_NUMBER_E164","allowNull":true},)"
    R"({"name":"h","formatType":"HASH_SHA256_HEX","allowNull":true},)"
    R"({"name":"s","formatType":"STRING","allowNull":false,"hashWith":"SHA256_HEX"}],)"
    R"("table":{"allowEmpty":false,"numRows":{"atLeast":1,"atMost":40},)"
    R"("uniqueness":{"uniqueKeys":[{"columns":[0]},{"columns":[6,2]},{"columns":[9]}]}}}})",
    // Two text columns, each a unique key, and their pair.
    R"({"version":"v0","config":{"columns":[)"
    R"({"name":"a","formatType":"STRING","allowNull":true},{"name":"b","formatType":"STRING","allowNull":true}],)"
    R"("table":{"uniqueness":{"uniqueKeys":[{"columns":[0]},{"columns":[1]},{"columns":[1,0]}]}}}})",
    // A range on a text column, no table rules.
    R"({"version":"v0","config":{"columns":[)"
    R"({"name":"n","formatType":"STRING","allowNull":false,"inRange":{"greaterThan":-1e300,"lessThan":1e300}},)"
    R"({"name":"m","formatType":"INTEGER","allowNull":true}]}})",
    // No columns at all, and an empty table refused.
    R"({"version":"v0","config":{"columns":[],"table":{"allowEmpty":false}}})",
};

// An open descriptor holding `data`: a file in memory, or the read end of a
// pipe already filled and closed for writing. -1 when it cannot be made.
int memory_file(const uint8_t* data, size_t size) {
  int fd = memfd_create("table", MFD_CLOEXEC);
  if (fd < 0) return -1;
  if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) {
    close(fd);
    return -1;
  }
  lseek(fd, 0, SEEK_SET);
  return fd;
}

int filled_pipe(const uint8_t* data, size_t size) {
  int ends[2];
  if (pipe(ends) != 0) return -1;
  // A pipe holds 64 KB unless made larger; the fuzzer's inputs are smaller.
  if (size > 0 && write(ends[1], data, size) != static_cast<ssize_t>(size)) {
    close(ends[0]);
    close(ends[1]);
    return -1;
  }
  close(ends[1]);
  return ends[0];
}

bool report_of(const ValidationConfig& config, uint64_t seed, int fd, Bytes* out) {
  if (fd < 0) return false;
  Validate validate(config, seed);
  ValidationReport report;
  int error = 0;
  bool read = validate.run(fd, &report, &error);
  close(fd);
  if (!read) return false;
  report.write(out);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 60000) return 0;
  std::string_view config_text;
  const uint8_t* table = data + 1;
  size_t table_size = size - 1;
  if (data[0] == 0xFF) {
    const void* nul = memchr(table, 0, table_size);
    if (nul == nullptr) return 0;
    size_t length = static_cast<size_t>(static_cast<const uint8_t*>(nul) - table);
    config_text = std::string_view(reinterpret_cast<const char*>(table), length);
    table += length + 1;
    table_size -= length + 1;
  } else {
    config_text = kConfigs[data[0] % (sizeof kConfigs / sizeof kConfigs[0])];
  }

  ValidationConfig config;
  Bytes problem;
  if (!read_validation_config(config_text.data(), config_text.size(), &config, &problem)) {
    if (data[0] != 0xFF) violated();  // the built-in configurations are valid
    return 0;
  }
  Bytes types;
  write_types_file(config, &types);

  Bytes mapped, piped;
  if (!report_of(config, 0x0123456789abcdefull, memory_file(table, table_size), &mapped)) return 0;
  if (!report_of(config, 0xfedcba9876543210ull, filled_pipe(table, table_size), &piped)) return 0;
  if (mapped.size() != piped.size() || memcmp(mapped.data(), piped.data(), mapped.size()) != 0) violated();
  return 0;
}
