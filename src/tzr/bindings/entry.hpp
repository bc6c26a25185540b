#pragma once
// The one calling pattern of every exported function, and all that a room
// kind's binding file needs to follow it: match the arguments to the parameter
// names and convert them in parameter order by kind (the `entry` template with
// the `kind::` tags), run the operation with each failing step behind its
// prefix (`Prefix`), and convert the result (`to_python`). So an entry point's
// body reads as its steps, for example
//
//   PyObject* compile_room(const Signature&, std::string_view input) {
//     auto room = decoding_input([&] { return parse_room_json(input); });
//     return to_python(compiling_room([&] { return compile(std::move(room)); }));
//   }

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "tzr/bindings/classes.hpp"
#include "tzr/bindings/runtime.hpp"
#include "tzr/core/error.hpp"
#include "tzr/json/error.hpp"

namespace tzr::bindings {

namespace kind {
struct Text {
  static auto convert(PyObject* o, const char* p) { return to_text(o, p); }
};
struct Bytes {
  static auto convert(PyObject* o, const char* p) { return to_bytes(o, p); }
};
struct ByteSequence {
  static auto convert(PyObject* o, const char* p) { return to_byte_sequence(o, p); }
};
struct ByteSequenceList {
  static auto convert(PyObject* o, const char* p) { return to_byte_sequence_list(o, p); }
};
struct TextList {
  static auto convert(PyObject* o, const char* p) { return to_text_list(o, p); }
};
struct Node {
  static auto convert(PyObject* o, const char* p) { return to_data_lab_node(o, p); }
};
}  // namespace kind

// The operation of a function that a later stage of the project provides.
struct NotBuilt {
  template <class... Args>
  PyObject* operator()(const Signature& sig, Args&&...) const {
    return raise_not_built(sig);
  }
};
inline constexpr NotBuilt not_built{};

template <auto Operation, class... Kinds, std::size_t... I>
PyObject* convert_and_call(const Signature& sig, PyObject** slots, std::index_sequence<I...>) {
  return guarded([&]() -> PyObject* {
    std::tuple<decltype(Kinds::convert(nullptr, nullptr))...> values;
    // Converted strictly in parameter order; the first failure stops.
    const bool converted =
        ((std::get<I>(values) = Kinds::convert(slots[I], sig.params[I].c_str())).has_value() &&
         ...);
    if (!converted) return nullptr;
    return Operation(sig, std::move(*std::get<I>(values))...);
  });
}

template <const char* Doc, auto Operation, class... Kinds>
PyObject* entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const Signature sig(Doc);
  static_assert(sizeof...(Kinds) <= kMaxParams);
  PyObject* slots[kMaxParams];
  if (!bind_arguments(sig, args, nargs, kwnames, slots)) return nullptr;
  return convert_and_call<Operation, Kinds...>(sig, slots, std::index_sequence_for<Kinds...>{});
}

// --- Failures ---------------------------------------------------------------

// What a step may fail with, and which text of that error follows the prefix
// in the OSError message.
namespace failure {
struct Compile {
  using Error = CompileError;
  static std::string text(const CompileError& e) { return e.display(); }
};
struct Verify {
  using Error = VerificationError;
  static std::string text(const VerificationError& e) { return e.display(); }
};
// Reading a document at the boundary reports the reader's error in its debug
// form, Error("description", line: L, column: C).
struct JsonRead {
  using Error = json::Error;
  static std::string text(const json::Error& e) { return e.debug(); }
};
// The writer's errors have no position; their display text is the description.
struct JsonWrite {
  using Error = json::Error;
  static std::string text(const json::Error& e) { return e.display(); }
};
// The error's own text is dropped and the prefix is the whole message.
template <class Failure>
struct Alone {
  using Error = typename Failure::Error;
  static std::string text(const Error&) { return {}; }
};
}  // namespace failure

// One failing step of an operation: run it, and turn its failure into OSError
// whose message is the prefix followed by the failure's text. Other errors
// pass through, so steps nest and each failure keeps its own prefix.
template <class Failure>
struct Prefix {
  std::string_view text;

  template <class Step>
  auto operator()(Step&& step) const -> decltype(step()) {
    try {
      return step();
    } catch (const typename Failure::Error& e) {
      throw OsFailure{std::string(text) + Failure::text(e)};
    }
  }
};

// Reading the input document itself (data science compiles, every room kind's
// upgrade) fails behind this one prefix.
inline constexpr Prefix<failure::JsonRead> decoding_input{"Failed to decode input: "};

// --- Results ----------------------------------------------------------------
// Each result kind becomes a new Python object; byte strings are
// std::vector<std::uint8_t>, texts anything that converts to std::string_view.
// The data science compile outputs are converted in bindings/data_science.cpp.

inline PyObject* to_python(std::string_view text) { return new_text(text); }
inline PyObject* to_python(const std::vector<std::uint8_t>& bytes) { return new_bytes(bytes); }
inline PyObject* to_python(const std::vector<std::vector<std::uint8_t>>& items) {
  return new_bytes_list(items);
}
inline PyObject* to_python(const std::vector<std::string>& items) { return new_text_list(items); }
// Exactly bool: a text literal would otherwise convert to true.
template <std::same_as<bool> Truth>
PyObject* to_python(Truth value) {
  return PyBool_FromLong(value ? 1 : 0);
}

}  // namespace tzr::bindings
