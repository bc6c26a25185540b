#pragma once
// The one calling pattern of every exported function: match the arguments to
// the parameter names, convert them in parameter order by kind, run the
// operation, and turn its failure into a Python exception.

#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

#include "tzr/bindings/classes.hpp"
#include "tzr/bindings/runtime.hpp"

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
struct Context {
  static auto convert(PyObject* o, const char* p) { return to_context(o, p); }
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

}  // namespace tzr::bindings
