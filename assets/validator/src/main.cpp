// The validator program: validate <config> <input> <report> <types>.
//
// Reads the dataset validation configuration (JSON) and the input table (CSV
// without a header row, after a UTF-8 byte-order mark when the input starts
// with one), checks every row against the configuration, and
// writes the validation report (JSON) and the types file. It ends with status
// 0 whenever it could do this, whatever the data hold; a failure to read its
// arguments or files ends it with status 1 and a line "Error: ..." on
// standard error.

#include "common.hpp"
#include "config.hpp"
#include "driver.hpp"
#include "platform.hpp"
#include "validate.hpp"

#ifdef __wasi__
#include <wasi/api.h>
#endif

namespace tzr::validator {

[[noreturn]] void out_of_memory() {
  platform::write_stderr("Error: out of memory\n");
  _Exit(1);
}

namespace {

int fail(const char* what, const char* path, const char* detail) {
  Bytes line;
  line.append("Error: ");
  line.append(what);
  line.append(" '");
  line.append(path);
  line.append("': ");
  line.append(detail);
  line.push('\n');
  platform::write_stderr(line.data(), line.size());
  return 1;
}

bool read_file(const char* path, Bytes* out, int* error) {
  int fd = platform::open_for_reading(path, error);
  if (fd < 0) return false;
  for (;;) {
    out->reserve(out->size() + 65536);
    size_t at = out->size();
    out->resize(at + 65536);
    long got = platform::read_some(fd, out->data() + at, 65536, error);
    if (got < 0) {
      platform::close_file(fd);
      return false;
    }
    out->resize(at + static_cast<size_t>(got));
    if (got == 0) break;
  }
  platform::close_file(fd);
  return true;
}

bool write_file(const char* path, const Bytes& bytes, int* error) {
  int fd = platform::open_for_writing(path, error);
  if (fd < 0) return false;
  bool ok = platform::write_all(fd, bytes.data(), bytes.size(), error);
  platform::close_file(fd);
  return ok;
}

int run(int argc, char** argv) {
  if (argc < 5) {
    Bytes usage;
    usage.append(argc > 0 && argv[0] != nullptr ? argv[0] : "validate");
    usage.append(
        " <path_to_validation_config> <path_to_input_data_file> <path_to_output_report> "
        "<path_to_output_types_file>\n");
    platform::write_stderr(usage.data(), usage.size());
    return 1;
  }
  const char* config_path = argv[1];
  const char* input_path = argv[2];
  const char* report_path = argv[3];
  const char* types_path = argv[4];

  int error = 0;
  Bytes config_text;
  if (!read_file(config_path, &config_text, &error)) {
    return fail("cannot read the validation configuration", config_path, platform::error_text(error));
  }
  ValidationConfig config;
  Bytes problem;
  if (!read_validation_config(config_text.data(), config_text.size(), &config, &problem)) {
    problem.push('\0');
    return fail("invalid validation configuration", config_path, problem.data());
  }

  int input = platform::open_for_reading(input_path, &error);
  if (input < 0) return fail("cannot read the input data file", input_path, platform::error_text(error));
  Validate validate(config, platform::random_seed());
  ValidationReport report;
  bool read = validate.run(input, &report, &error);
  platform::close_file(input);
  if (!read) return fail("cannot read the input data file", input_path, platform::error_text(error));

  Bytes report_json;
  report.write(&report_json);
  if (!write_file(report_path, report_json, &error)) {
    return fail("cannot write the report", report_path, platform::error_text(error));
  }
  Bytes types;
  write_types_file(config, &types);
  if (!write_file(types_path, types, &error)) {
    return fail("cannot write the types file", types_path, platform::error_text(error));
  }
  return 0;
}

}  // namespace

}  // namespace tzr::validator

#ifdef __wasi__

namespace {

// The command's interface grants it the environment as well; reading the
// block keeps that part of the interface, though no variable changes what
// the validator does.
void read_environment() {
  __wasi_size_t count = 0, size = 0;
  if (__wasi_environ_sizes_get(&count, &size) != __WASI_ERRNO_SUCCESS) return;
  void* pointers = tzr::validator::checked_realloc(nullptr, (count + 1) * sizeof(char*));
  void* block = tzr::validator::checked_realloc(nullptr, size + 1);
  (void)__wasi_environ_get(static_cast<uint8_t**>(pointers), static_cast<uint8_t*>(block));
  free(block);
  free(pointers);
}

}  // namespace

// A WASI command: the arguments come from the runtime.
int main() {
  read_environment();
  __wasi_size_t count = 0, size = 0;
  if (__wasi_args_sizes_get(&count, &size) != __WASI_ERRNO_SUCCESS) {
    tzr::validator::platform::write_stderr("Error: cannot read the command line\n");
    return 1;
  }
  char** argv = static_cast<char**>(tzr::validator::checked_realloc(nullptr, (count + 1) * sizeof(char*)));
  char* block = static_cast<char*>(tzr::validator::checked_realloc(nullptr, size + 1));
  if (__wasi_args_get(reinterpret_cast<uint8_t**>(argv), reinterpret_cast<uint8_t*>(block)) !=
      __WASI_ERRNO_SUCCESS) {
    tzr::validator::platform::write_stderr("Error: cannot read the command line\n");
    return 1;
  }
  argv[count] = nullptr;
  return tzr::validator::run(static_cast<int>(count), argv);
}

#else

int main(int argc, char** argv) { return tzr::validator::run(argc, argv); }

#endif
