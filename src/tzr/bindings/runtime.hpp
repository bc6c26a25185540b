#pragma once
// What every exported function shares: matching call arguments to parameter
// names with the interpreter's usual TypeError texts, converting arguments by
// kind, and turning failures into Python exceptions at the boundary.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tzr::bindings {

// Thrown by a function body to raise OSError with an already prefixed message.
struct OsFailure {
  std::string message;
};

// The parameters of an exported function, parsed once from its text
// signature "name(a, b)\n--\n\n".
struct Signature {
  const char* doc;
  std::string name;
  std::vector<std::string> params;
  explicit Signature(const char* text_signature);
};

inline constexpr int kMaxParams = 4;

// Fills `slots` (kMaxParams entries) with borrowed references in parameter
// order; false with TypeError set when the call does not match.
bool bind_arguments(const Signature& sig, PyObject* const* args, Py_ssize_t nargs,
                    PyObject* kwnames, PyObject** slots);

// Raises the fault exception (derived from BaseException) with `message`.
PyObject* raise_fault(const std::string& message);
// The fault exception type, created on first use; nullptr with an error set on failure.
PyObject* fault_type();

// Raises OSError whose single argument is `message`.
PyObject* raise_os_error(const std::string& message);

// Runs a function body; turns OsFailure into OSError and any escaped C++
// exception into the fault exception, so nothing unconverted reaches Python.
template <class Body>
PyObject* guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (const OsFailure& failure) {
    return raise_os_error(failure.message);
  } catch (const std::bad_alloc&) {
    // Running out of memory is not an error a caller can handle here.
    std::fputs("_tzr_py: memory allocation failed\n", stderr);
    std::abort();
  } catch (const std::exception& e) {
    return raise_fault(e.what());
  } catch (...) {
    return raise_fault("internal fault");
  }
}

// A function whose operation is not part of this build yet.
PyObject* raise_not_built(const Signature& sig);

// Argument conversions. Each returns nullopt with the Python error set; a
// TypeError carries the "argument 'name': " prefix.
std::optional<std::string_view> to_text(PyObject* obj, const char* param);
std::optional<std::string_view> to_bytes(PyObject* obj, const char* param);
std::optional<std::vector<std::uint8_t>> to_byte_sequence(PyObject* obj, const char* param);
std::optional<std::vector<std::vector<std::uint8_t>>> to_byte_sequence_list(PyObject* obj,
                                                                          const char* param);
std::optional<std::vector<std::string>> to_text_list(PyObject* obj, const char* param);

// Sets TypeError "argument 'param': 'T' object cannot be converted to 'Expected'".
void set_conversion_error(PyObject* obj, const char* param, const char* expected);

// Results.
PyObject* new_text(std::string_view text);
PyObject* new_bytes(std::span<const std::uint8_t> bytes);
PyObject* new_text_list(const std::vector<std::string>& items);
PyObject* new_bytes_list(const std::vector<std::vector<std::uint8_t>>& items);

}  // namespace tzr::bindings
