#include "tzr/bindings/classes.hpp"

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "tzr/bindings/runtime.hpp"
#include "tzr/data_science/envelopes.hpp"

namespace tzr::bindings {
namespace {

PyObject* g_types[4] = {nullptr, nullptr, nullptr, nullptr};
enum TypeIndex : std::size_t { kContext = 0, kCommitOutput = 1, kRoomOutput = 2, kDataLabNode = 3 };

// Instances own their C++ value through a pointer, so the value's destructor
// runs exactly once, from tp_dealloc.
template <class T>
struct Holder {
  PyObject_HEAD
  T* value;
};

template <class T>
void holder_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  delete reinterpret_cast<Holder<T>*>(self)->value;
  type->tp_free(self);
  Py_DECREF(type);
}

template <class T>
PyObject* new_holder(std::size_t index, T value) {
  auto* type = reinterpret_cast<PyTypeObject*>(g_types[index]);
  if (type == nullptr) return raise_fault(std::string("failed to create type object for ") +
                                          kClassNames[index]);
  auto owned = std::make_unique<T>(std::move(value));
  PyObject* obj = type->tp_alloc(type, 0);
  if (obj == nullptr) return nullptr;
  reinterpret_cast<Holder<T>*>(obj)->value = owned.release();
  return obj;
}

template <class T>
const T& held(PyObject* self) {
  return *reinterpret_cast<Holder<T>*>(self)->value;
}

PyObject* no_constructor(PyTypeObject* type, PyObject*, PyObject*) {
  const char* name = type->tp_name;
  PyErr_Format(PyExc_TypeError, "No constructor defined for %s", name);
  return nullptr;
}

template <class T>
PyObject* context_of(PyObject* self, void*) {
  return guarded([&] { return new_context(held<T>(self).commit_context); });
}

// --- DataScienceDataRoomCompileOutput ---

PyObject* room_data_room(PyObject* self, void*) {
  return guarded([&] { return new_bytes(held<RoomCompileOutput>(self).data_room); });
}
PyObject* room_commits(PyObject* self, void*) {
  return guarded([&] { return new_bytes_list(held<RoomCompileOutput>(self).commits); });
}
PyObject* room_high_level(PyObject* self, void*) {
  return guarded([&] { return new_bytes(held<RoomCompileOutput>(self).high_level); });
}

PyGetSetDef room_output_getset[] = {
    {"data_room", room_data_room, nullptr, nullptr, nullptr},
    {"commits", room_commits, nullptr, nullptr, nullptr},
    {"high_level", room_high_level, nullptr, nullptr, nullptr},
    {"commit_context", context_of<RoomCompileOutput>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// --- DataScienceCommitCompileOutput ---

PyObject* commit_commit(PyObject* self, void*) {
  return guarded([&] { return new_bytes(held<CommitCompileOutput>(self).commit); });
}
PyObject* commit_high_level(PyObject* self, void*) {
  return guarded([&] { return new_bytes(held<CommitCompileOutput>(self).high_level); });
}

PyGetSetDef commit_output_getset[] = {
    {"commit", commit_commit, nullptr, nullptr, nullptr},
    {"high_level", commit_high_level, nullptr, nullptr, nullptr},
    {"commit_context", context_of<CommitCompileOutput>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// --- DataLabNode ---

struct NodeObject {
  PyObject_HEAD
  DataLabNode member;
};

constexpr const char* kMemberNames[] = {"Users", "Segments", "Demographics", "Embeddings",
                                        "Statistics"};

const char* member_name(DataLabNode member) {
  return kMemberNames[static_cast<int>(member) - 1];
}

void node_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  type->tp_free(self);
  Py_DECREF(type);
}

PyObject* node_repr(PyObject* self) {
  return PyUnicode_FromFormat("DataLabNode.%s",
                              member_name(reinterpret_cast<NodeObject*>(self)->member));
}

PyObject* node_int(PyObject* self) {
  return PyLong_FromLong(static_cast<long>(reinterpret_cast<NodeObject*>(self)->member));
}

PyObject* compare_values(long long a, long long b, int op) {
  switch (op) {
    case Py_EQ:
      return PyBool_FromLong(a == b);
    case Py_NE:
      return PyBool_FromLong(a != b);
    default:
      Py_RETURN_NOTIMPLEMENTED;
  }
}

PyObject* node_richcompare(PyObject* self, PyObject* other, int op) {
  if (op < Py_LT || op > Py_GE) Py_RETURN_NOTIMPLEMENTED;
  const auto value = static_cast<long long>(reinterpret_cast<NodeObject*>(self)->member);
  // Anything with an integer value compares by that value.
  PyObject* index = PyLong_Check(other) ? (Py_INCREF(other), other) : PyNumber_Index(other);
  if (index != nullptr) {
    const long long number = PyLong_AsLongLong(index);
    Py_DECREF(index);
    if (!(number == -1 && PyErr_Occurred())) return compare_values(value, number, op);
  }
  PyErr_Clear();
  if (Py_TYPE(other) == reinterpret_cast<PyTypeObject*>(g_types[kDataLabNode])) {
    const auto theirs = static_cast<long long>(reinterpret_cast<NodeObject*>(other)->member);
    return compare_values(value, theirs, op);
  }
  Py_RETURN_NOTIMPLEMENTED;
}

// Creates one final heap type without constructor, dictionary or weak references.
PyObject* make_type(const char* name, Py_ssize_t basicsize, PyType_Slot* extra_slots,
                    std::size_t extra_count) {
  std::vector<PyType_Slot> slots;
  slots.push_back({Py_tp_new, reinterpret_cast<void*>(no_constructor)});
  for (std::size_t i = 0; i < extra_count; ++i) slots.push_back(extra_slots[i]);
  slots.push_back({0, nullptr});
  // The classes belong to no module of their own. Created as "builtins.X",
  // the interpreter records the module as it does for its own types (and does
  // not warn about a missing one); the type's name is then the bare class name.
  // The text must outlive the type: older interpreters keep the pointer.
  static std::string qualified[std::size(kClassNames)];
  std::size_t index = 0;
  while (std::strcmp(kClassNames[index], name) != 0) ++index;
  qualified[index] = std::string("builtins.") + name;
  PyType_Spec spec{qualified[index].c_str(), static_cast<int>(basicsize), 0, Py_TPFLAGS_DEFAULT,
                   slots.data()};
  PyObject* type = PyType_FromSpec(&spec);
  if (type != nullptr) {
    auto* tp = reinterpret_cast<PyTypeObject*>(type);
    tp->tp_name = std::strrchr(tp->tp_name, '.') + 1;  // still inside the type's own copy
  }
  return type;
}

bool add_node_members(PyObject* type) {
  auto* tp = reinterpret_cast<PyTypeObject*>(type);
  for (int value = 1; value <= 5; ++value) {
    PyObject* obj = tp->tp_alloc(tp, 0);
    if (obj == nullptr) return false;
    reinterpret_cast<NodeObject*>(obj)->member = static_cast<DataLabNode>(value);
    const int rc = PyDict_SetItemString(tp->tp_dict, kMemberNames[value - 1], obj);
    Py_DECREF(obj);
    if (rc != 0) return false;
  }
  PyType_Modified(tp);
  return true;
}

}  // namespace

PyObject* class_type(std::size_t index) { return g_types[index]; }

bool create_class_types() {
  if (g_types[kDataLabNode] != nullptr) return true;

  PyType_Slot context_slots[] = {
      {Py_tp_dealloc, reinterpret_cast<void*>(holder_dealloc<data_science::CommitCompileContext>)},
  };
  PyType_Slot commit_slots[] = {
      {Py_tp_dealloc, reinterpret_cast<void*>(holder_dealloc<CommitCompileOutput>)},
      {Py_tp_getset, commit_output_getset},
  };
  PyType_Slot room_slots[] = {
      {Py_tp_dealloc, reinterpret_cast<void*>(holder_dealloc<RoomCompileOutput>)},
      {Py_tp_getset, room_output_getset},
  };
  PyType_Slot node_slots[] = {
      {Py_tp_dealloc, reinterpret_cast<void*>(node_dealloc)},
      {Py_tp_repr, reinterpret_cast<void*>(node_repr)},
      {Py_nb_int, reinterpret_cast<void*>(node_int)},
      {Py_tp_richcompare, reinterpret_cast<void*>(node_richcompare)},
      {Py_tp_hash, reinterpret_cast<void*>(PyObject_HashNotImplemented)},
  };

  PyObject* made[4] = {
      make_type(kClassNames[kContext], sizeof(Holder<data_science::CommitCompileContext>),
                context_slots, std::size(context_slots)),
      nullptr, nullptr, nullptr};
  if (made[0] != nullptr) {
    made[1] = make_type(kClassNames[kCommitOutput], sizeof(Holder<CommitCompileOutput>),
                        commit_slots, std::size(commit_slots));
  }
  if (made[1] != nullptr) {
    made[2] = make_type(kClassNames[kRoomOutput], sizeof(Holder<RoomCompileOutput>), room_slots,
                        std::size(room_slots));
  }
  if (made[2] != nullptr) {
    made[3] = make_type(kClassNames[kDataLabNode], sizeof(NodeObject), node_slots,
                        std::size(node_slots));
  }
  if (made[3] != nullptr) {
    g_types[kDataLabNode] = made[3];  // members are created through the registered type
    if (!add_node_members(made[3])) g_types[kDataLabNode] = nullptr;
  }
  if (g_types[kDataLabNode] == nullptr) {
    for (PyObject* t : made) Py_XDECREF(t);
    return false;
  }
  for (std::size_t i = 0; i < 3; ++i) g_types[i] = made[i];
  return true;
}

PyObject* new_context(data_science::CommitCompileContext context) {
  return new_holder(kContext, std::move(context));
}

PyObject* new_room_output(RoomCompileOutput output) {
  return new_holder(kRoomOutput, std::move(output));
}

PyObject* new_commit_output(CommitCompileOutput output) {
  return new_holder(kCommitOutput, std::move(output));
}

std::optional<data_science::CommitCompileContext> to_context(PyObject* obj, const char* param) {
  if (g_types[kContext] == nullptr ||
      !PyObject_TypeCheck(obj, reinterpret_cast<PyTypeObject*>(g_types[kContext]))) {
    set_conversion_error(obj, param, kClassNames[kContext]);
    return std::nullopt;
  }
  return held<data_science::CommitCompileContext>(obj);
}

std::optional<DataLabNode> to_data_lab_node(PyObject* obj, const char* param) {
  if (g_types[kDataLabNode] == nullptr ||
      !PyObject_TypeCheck(obj, reinterpret_cast<PyTypeObject*>(g_types[kDataLabNode]))) {
    set_conversion_error(obj, param, kClassNames[kDataLabNode]);
    return std::nullopt;
  }
  return reinterpret_cast<NodeObject*>(obj)->member;
}

}  // namespace tzr::bindings
