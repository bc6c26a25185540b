// The module _tzr_py: one static definition, single-phase initialisation,
// four classes and 37 functions registered in a fixed order.

#include <atomic>

#include "tzr/bindings/audience_builder.hpp"
#include "tzr/bindings/classes.hpp"
#include "tzr/bindings/data_lab.hpp"
#include "tzr/bindings/data_science.hpp"
#include "tzr/bindings/entry.hpp"
#include "tzr/bindings/lookalike_media.hpp"
#include "tzr/bindings/media_insights.hpp"
#include "tzr/bindings/media_insights_requests.hpp"

namespace tzr::bindings {
namespace {

// With these flags the interpreter calls a function with four arguments: self, an array of values,
// the number of positional ones, and a tuple of keyword names whose values follow the positional
// ones in the array. That is the parameter list of `entry`; the two must change together, since
// `fastcall` hides a mismatch from the compiler.
constexpr int kFlags = METH_FASTCALL | METH_KEYWORDS;

template <class F>
PyCFunction fastcall(F* function) {
  // PyMethodDef stores a PyCFunction, which has two parameters, while `entry` has four. Casting by
  // way of void (*)() avoids the compiler's warning on mismatched function types; the interpreter
  // picks the real call form from kFlags.
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}

// Text signatures: the interpreter shows them as the functions' signatures
// and reports no docstring beyond them.
constexpr char k01[] = "compile_data_science_commit(input, context)\n--\n\n";
// As with the other texts, this one serves twice: `entry` builds its Signature from it, and the
// interpreter reads it as ml_doc. Renaming a parameter here thus changes the keyword Python
// callers must use. The interpreter recognises a signature only if the text begins with the
// function's own name and the closing parenthesis is followed by the "--" line and a blank line.
// The texts are named arrays because a string literal cannot be a template argument.
constexpr char k02[] = "compile_data_science_data_room(input)\n--\n\n";
constexpr char k03[] = "upgrade_data_science_data_room_to_latest(input)\n--\n\n";
constexpr char k04[] = "verify_configuration_commit(low_level, high_level, context)\n--\n\n";
constexpr char k05[] = "verify_data_room(low_level_data_room, low_level_commits, high_level)\n--\n\n";
constexpr char k06[] = "compile_data_lab_serialized(input)\n--\n\n";
constexpr char k07[] = "get_data_lab_node_id(input, flags)\n--\n\n";
constexpr char k08[] = "create_data_lab_serialized(input)\n--\n\n";
constexpr char k09[] = "get_data_lab_features_serialized(input)\n--\n\n";
constexpr char k10[] = "is_data_lab_compatible_with_lookalike_media_dcr_serialized(serialized_data_lab, serialized_lm_dcr)\n--\n\n";
constexpr char k11[] = "compile_lookalike_media_data_room_serialized(input)\n--\n\n";
constexpr char k12[] = "create_lookalike_media_data_room_serialized(input)\n--\n\n";
constexpr char k13[] = "get_lookalike_media_data_room_features_serialized(input)\n--\n\n";
constexpr char k14[] = "update_data_lab_enclave_specifications_serialized(data_lab, driver_spec, python_spec, root_certificate_pem)\n--\n\n";
// The keyword is `lm_dcr_serialized` although the C++ parameter is called `input`; binding goes by
// this text alone.
constexpr char k15[] = "get_lookalike_media_data_room_consumed_datasets_serialized(lm_dcr_serialized)\n--\n\n";
constexpr char k16[] = "get_lookalike_media_node_names_from_data_lab_data_type(input)\n--\n\n";
constexpr char k17[] = "compile_lookalike_media_request_serialized(input, user_auth_serialized)\n--\n\n";
constexpr char k18[] = "decompile_lookalike_media_response_serialized(input, zel_response_serialized)\n--\n\n";
constexpr char k19[] = "compile_media_insights_dcr_serialized(input)\n--\n\n";
constexpr char k20[] = "create_media_insights_dcr_serialized(input)\n--\n\n";
constexpr char k21[] = "is_data_lab_compatible_with_media_insights_dcr_serialized(serialized_data_lab, serialized_mi_dcr)\n--\n\n";
constexpr char k22[] = "get_media_insights_dcr_features_serialized(input)\n--\n\n";
constexpr char k23[] = "compile_media_insights_request_serialized(input, user_auth_serialized)\n--\n\n";
constexpr char k24[] = "decompile_media_insights_response_serialized(input, zel_response_serialized)\n--\n\n";
constexpr char k25[] = "upgrade_media_insights_dcr_to_latest(input)\n--\n\n";
constexpr char k26[] = "get_media_insights_data_room_requirements_serialized(input)\n--\n\n";
constexpr char k27[] = "compile_ab_media_dcr_serialized(input)\n--\n\n";
constexpr char k28[] = "create_ab_media_dcr_serialized(input)\n--\n\n";
constexpr char k29[] = "is_data_lab_compatible_with_ab_media_dcr_serialized(serialized_data_lab, serialized_ab_media_dcr)\n--\n\n";
constexpr char k30[] = "get_ab_media_dcr_features_serialized(input)\n--\n\n";
constexpr char k31[] = "compile_ab_media_request_serialized(input, user_auth_serialized)\n--\n\n";
constexpr char k32[] = "decompile_ab_media_response_serialized(input, zel_response_serialized)\n--\n\n";
constexpr char k33[] = "upgrade_ab_media_dcr_to_latest(input)\n--\n\n";
constexpr char k34[] = "get_ab_media_data_room_requirements_serialized(input)\n--\n\n";
constexpr char k35[] = "get_parameter_payloads(target_ref, audiences)\n--\n\n";
constexpr char k36[] = "does_audience_depend_on_lookalike_audience(target_ref, audiences)\n--\n\n";
constexpr char k37[] = "get_audience_dependencies(target_ref, audiences)\n--\n\n";

PyMethodDef kFunctions[] = {
    {"compile_data_science_commit", fastcall(entry<k01, compile_data_science_commit, kind::Text, kind::Context>), kFlags, k01},
    {"compile_data_science_data_room", fastcall(entry<k02, compile_data_science_data_room, kind::Text>), kFlags, k02},
    {"upgrade_data_science_data_room_to_latest", fastcall(entry<k03, upgrade_data_science_data_room_to_latest, kind::Text>), kFlags, k03},
    {"verify_configuration_commit", fastcall(entry<k04, verify_configuration_commit, kind::ByteSequence, kind::ByteSequence, kind::Context>), kFlags, k04},
    {"verify_data_room", fastcall(entry<k05, verify_data_room, kind::ByteSequence, kind::ByteSequenceList, kind::ByteSequence>), kFlags, k05},
    {"compile_data_lab_serialized", fastcall(entry<k06, not_built, kind::Text>), kFlags, k06},
    {"get_data_lab_node_id", fastcall(entry<k07, get_data_lab_node_id, kind::Node, kind::TextList>), kFlags, k07},
    {"create_data_lab_serialized", fastcall(entry<k08, not_built, kind::Text>), kFlags, k08},
    {"get_data_lab_features_serialized", fastcall(entry<k09, not_built, kind::Text>), kFlags, k09},
    {"is_data_lab_compatible_with_lookalike_media_dcr_serialized", fastcall(entry<k10, not_built, kind::Text, kind::Text>), kFlags, k10},
    {"compile_lookalike_media_data_room_serialized", fastcall(entry<k11, compile_lookalike_media_data_room_serialized, kind::Text>), kFlags, k11},
    {"create_lookalike_media_data_room_serialized", fastcall(entry<k12, create_lookalike_media_data_room_serialized, kind::Text>), kFlags, k12},
    {"get_lookalike_media_data_room_features_serialized", fastcall(entry<k13, get_lookalike_media_data_room_features_serialized, kind::Text>), kFlags, k13},
    {"update_data_lab_enclave_specifications_serialized", fastcall(entry<k14, not_built, kind::Text, kind::Text, kind::Text, kind::Text>), kFlags, k14},
    {"get_lookalike_media_data_room_consumed_datasets_serialized", fastcall(entry<k15, get_lookalike_media_data_room_consumed_datasets_serialized, kind::Text>), kFlags, k15},
    {"get_lookalike_media_node_names_from_data_lab_data_type", fastcall(entry<k16, get_lookalike_media_node_names_from_data_lab_data_type, kind::Text>), kFlags, k16},
    {"compile_lookalike_media_request_serialized", fastcall(entry<k17, compile_lookalike_media_request_serialized, kind::Text, kind::Bytes>), kFlags, k17},
    {"decompile_lookalike_media_response_serialized", fastcall(entry<k18, decompile_lookalike_media_response_serialized, kind::Text, kind::Bytes>), kFlags, k18},
    {"compile_media_insights_dcr_serialized", fastcall(entry<k19, compile_media_insights_dcr_serialized, kind::Text>), kFlags, k19},
    {"create_media_insights_dcr_serialized", fastcall(entry<k20, create_media_insights_dcr_serialized, kind::Text>), kFlags, k20},
    {"is_data_lab_compatible_with_media_insights_dcr_serialized", fastcall(entry<k21, not_built, kind::Text, kind::Text>), kFlags, k21},
    {"get_media_insights_dcr_features_serialized", fastcall(entry<k22, get_media_insights_dcr_features_serialized, kind::Text>), kFlags, k22},
    {"compile_media_insights_request_serialized", fastcall(entry<k23, compile_media_insights_request_serialized, kind::Text, kind::Bytes>), kFlags, k23},
    {"decompile_media_insights_response_serialized", fastcall(entry<k24, decompile_media_insights_response_serialized, kind::Text, kind::Bytes>), kFlags, k24},
    {"upgrade_media_insights_dcr_to_latest", fastcall(entry<k25, upgrade_media_insights_dcr_to_latest, kind::Text>), kFlags, k25},
    {"get_media_insights_data_room_requirements_serialized", fastcall(entry<k26, get_media_insights_data_room_requirements_serialized, kind::Text>), kFlags, k26},
    {"compile_ab_media_dcr_serialized", fastcall(entry<k27, compile_ab_media_dcr_serialized, kind::Text>), kFlags, k27},
    {"create_ab_media_dcr_serialized", fastcall(entry<k28, create_ab_media_dcr_serialized, kind::Text>), kFlags, k28},
    {"is_data_lab_compatible_with_ab_media_dcr_serialized", fastcall(entry<k29, not_built, kind::Text, kind::Text>), kFlags, k29},
    {"get_ab_media_dcr_features_serialized", fastcall(entry<k30, get_ab_media_dcr_features_serialized, kind::Text>), kFlags, k30},
    {"compile_ab_media_request_serialized", fastcall(entry<k31, compile_ab_media_request_serialized, kind::Text, kind::Bytes>), kFlags, k31},
    {"decompile_ab_media_response_serialized", fastcall(entry<k32, decompile_ab_media_response_serialized, kind::Text, kind::Bytes>), kFlags, k32},
    {"upgrade_ab_media_dcr_to_latest", fastcall(entry<k33, upgrade_ab_media_dcr_to_latest, kind::Text>), kFlags, k33},
    {"get_ab_media_data_room_requirements_serialized", fastcall(entry<k34, get_ab_media_data_room_requirements_serialized, kind::Text>), kFlags, k34},
    {"get_parameter_payloads", fastcall(entry<k35, get_parameter_payloads, kind::Text, kind::TextList>), kFlags, k35},
    {"does_audience_depend_on_lookalike_audience", fastcall(entry<k36, does_audience_depend_on_lookalike_audience, kind::Text, kind::TextList>), kFlags, k36},
    {"get_audience_dependencies", fastcall(entry<k37, get_audience_dependencies, kind::Text, kind::TextList>), kFlags, k37},
};

// The method table is left null because `create_module` adds the functions itself, which also
// lists them in __all__. The size of 0 means no per-module state and lets the interpreter run
// initialisation again; `g_module` then supplies the same module.
PyModuleDef kModule = {
    PyModuleDef_HEAD_INIT,
    "_tzr_py",
    "",
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// Holds its own reference to the module once created and never gives it up. It stays null after a
// failed creation, so the next import tries again.
PyObject* g_module = nullptr;
// The id of the interpreter that claimed the module, or -1 before the first import. It is atomic
// so that two interpreters importing at once cannot both claim it.
std::atomic<std::int64_t> g_owner{-1};

// Binds `value` under `name` and lists the name in __all__ (created by the
// first addition).
bool add_exported(PyObject* module, const char* name, PyObject* value) {
  // Returns a new reference, released on every path below.
  PyObject* all = PyObject_GetAttrString(module, "__all__");
  if (all == nullptr) {
    // Only a missing attribute means that the list has yet to be created; any other error is
    // passed on to the caller.
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return false;
    PyErr_Clear();
    all = PyList_New(0);
    if (all == nullptr || PyObject_SetAttrString(module, "__all__", all) != 0) {
      Py_XDECREF(all);
      return false;
    }
  }
  PyObject* text = PyUnicode_FromString(name);
  // The conditions run left to right and stop at the first failure, so a null `text` is never
  // appended. If the last step fails the name stays in __all__, which does no harm here because
  // `create_module` then discards the module. Setting the attribute takes its own reference, so
  // the caller still owns `value`.
  const bool ok = text != nullptr && PyList_Append(all, text) == 0 &&
                  PyObject_SetAttrString(module, name, value) == 0;
  Py_XDECREF(text);
  Py_DECREF(all);
  return ok;
}

// Builds the module in the order types, classes, functions, which is also the order of names in
// __all__. `ok` carries the first failure through: later loops do not start, the module is
// dropped, and null is returned.
PyObject* create_module() {
  PyObject* module = PyModule_Create(&kModule);
  if (module == nullptr) return nullptr;
  // The types must exist before the loop below asks for them with `class_type`.
  bool ok = create_class_types();
  for (std::size_t i = 0; ok && i < std::size(kClassNames); ++i) {
    ok = add_exported(module, kClassNames[i], class_type(i));
  }
  // A new reference, or null if an earlier step failed; it becomes the `__module__` of each
  // function.
  PyObject* module_name = ok ? PyModule_GetNameObject(module) : nullptr;
  ok = ok && module_name != nullptr;
  for (std::size_t i = 0; ok && i < std::size(kFunctions); ++i) {
    // The module is passed as the function's self, which `entry` accepts but ignores.
    PyObject* function = PyCFunction_NewEx(&kFunctions[i], module, module_name);
    ok = function != nullptr && add_exported(module, kFunctions[i].ml_name, function);
    // Drops the reference from creation; the module's attribute keeps the function alive. After a
    // failed creation the pointer is null, which this macro accepts.
    Py_XDECREF(function);
  }
  Py_XDECREF(module_name);
  if (!ok) {
    Py_DECREF(module);
    return nullptr;
  }
  return module;
}

}  // namespace
}  // namespace tzr::bindings

// The interpreter finds this function by name, PyInit_ followed by the module name, so it has to
// change along with "_tzr_py" in kModule.
PyMODINIT_FUNC PyInit__tzr_py() {
  using namespace tzr::bindings;
  return guarded([]() -> PyObject* {
    // Class and module objects are process-wide: only the first interpreter
    // that imports the module may use it.
    const std::int64_t id = PyInterpreterState_GetID(PyInterpreterState_Get());
    std::int64_t expected = -1;
    // On the first import the exchange replaces -1 with this id, say 0. On a repeat import it
    // fails and loads 0 into `expected`, which equals the id, so the import goes on. An
    // interpreter with id 1 also finds 0, which differs, and gets the ImportError.
    if (!g_owner.compare_exchange_strong(expected, id) && expected != id) {
      PyErr_SetString(PyExc_ImportError, "_tzr_py does not support sub-interpreters");
      return nullptr;
    }
    // A repeat import in the owning interpreter reuses the module, so the classes and functions
    // are not built a second time.
    if (g_module == nullptr) g_module = create_module();
    // The import machinery receives a reference of its own while `g_module` keeps the first. The
    // null-tolerant form is needed because creation may have failed, in which case null is
    // returned.
    Py_XINCREF(g_module);
    return g_module;
  });
}
