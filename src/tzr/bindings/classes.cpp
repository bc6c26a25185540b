#include "tzr/bindings/classes.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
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

// --- Bytes attributes of the compile outputs ---
//
// An output's bytes (the room, a commit, the high-level JSON) can be larger
// than everything else the compile keeps. A room's compile writes it straight
// into a bytes object, which the instance holds from the start. The other
// bytes stay as the compile left them until their first read, which moves
// them into a bytes object, giving their memory back as it copies. The
// first read hands the held object out; the instance keeps it, and every
// later read copies it. A bytes object cannot change, so each read is still
// a new object equal to the others and nothing a caller does reaches the
// instance, while a caller that reads each attribute once (the usual case)
// holds the only copy there is.

// An output class's instance: its value, the bytes objects its attributes
// keep (nullptr until the first read, unless the compile wrote it; tp_alloc
// zeroes them), and whether each has been handed out.
template <class T, std::size_t N>
struct OutputHolder {
  PyObject_HEAD
  T* value;
  PyObject* handed_out[N];
  bool given[N];
};

template <class T, std::size_t N>
void output_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  auto* holder = reinterpret_cast<OutputHolder<T, N>*>(self);
  for (PyObject*& bytes : holder->handed_out) Py_CLEAR(bytes);
  delete holder->value;
  type->tp_free(self);
  Py_DECREF(type);
}

// Copies `bytes` into a new bytes object a stretch at a time, handing the
// pages already copied back to the system, so that the two copies are never
// whole at once. The source must be memory of its own that the caller frees
// right after (its contents are gone).
PyObject* bytes_releasing(std::uint8_t* data, std::size_t size) {
  PyObject* out = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(size));
  if (out == nullptr) return nullptr;
  char* target = PyBytes_AS_STRING(out);
  static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  constexpr std::size_t kStretch = std::size_t{1} << 20;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  // The first whole page of the source: memory before it may belong to the
  // allocator's bookkeeping.
  std::uintptr_t released = (begin + page - 1) / page * page;
  for (std::size_t done = 0; done < size;) {
    const std::size_t n = std::min(kStretch, size - done);
    std::memcpy(target + done, data + done, n);
    done += n;
    // Only pages wholly inside what is copied, so the allocator's next
    // header is never touched.
    const std::uintptr_t copied_end = (begin + done) / page * page;
    if (copied_end > released) {
      // Advice only: if it fails, the pages are simply kept until the free.
      madvise(reinterpret_cast<void*>(released), copied_end - released, MADV_DONTNEED);
      released = copied_end;
    }
  }
  return out;
}

// Below this size a plain copy is cheaper than giving pages back.
constexpr std::size_t kReleaseFrom = std::size_t{1} << 20;

PyObject* take_bytes(proto::EncodedBytes& bytes) {
  PyObject* out = bytes.size() >= kReleaseFrom ? bytes_releasing(bytes.data(), bytes.size())
                                               : new_bytes(bytes.view());
  if (out != nullptr) bytes = proto::EncodedBytes{};
  return out;
}

PyObject* take_bytes(proto::Bytes& bytes) {
  PyObject* out = bytes.size() >= kReleaseFrom ? bytes_releasing(bytes.data(), bytes.size())
                                               : new_bytes(bytes);
  if (out != nullptr) proto::Bytes().swap(bytes);
  return out;
}

// Attribute `Index` of an output whose bytes are member `Field` of its value.
template <class T, std::size_t N, std::size_t Index, auto Field>
PyObject* bytes_attribute(PyObject* self, void*) {
  return guarded([&]() -> PyObject* {
    auto* holder = reinterpret_cast<OutputHolder<T, N>*>(self);
    PyObject*& kept = holder->handed_out[Index];
    if (holder->given[Index]) {
      return PyBytes_FromStringAndSize(PyBytes_AS_STRING(kept), PyBytes_GET_SIZE(kept));
    }
    if (kept == nullptr) kept = take_bytes(holder->value->*Field);
    if (kept == nullptr) return nullptr;
    holder->given[Index] = true;
    Py_INCREF(kept);
    return kept;
  });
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

using RoomHolder = OutputHolder<RoomCompileOutput, 2>;

PyObject* room_commits(PyObject* self, void*) {
  return guarded([&] { return new_bytes_list(held<RoomCompileOutput>(self).commits); });
}

PyGetSetDef room_output_getset[] = {
    {"data_room", bytes_attribute<RoomCompileOutput, 2, 0, &RoomCompileOutput::data_room>,
     nullptr, nullptr, nullptr},
    {"commits", room_commits, nullptr, nullptr, nullptr},
    {"high_level", bytes_attribute<RoomCompileOutput, 2, 1, &RoomCompileOutput::high_level>,
     nullptr, nullptr, nullptr},
    {"commit_context", context_of<RoomCompileOutput>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// --- DataScienceCommitCompileOutput ---

using CommitHolder = OutputHolder<CommitCompileOutput, 2>;

PyGetSetDef commit_output_getset[] = {
    {"commit", bytes_attribute<CommitCompileOutput, 2, 0, &CommitCompileOutput::commit>, nullptr,
     nullptr, nullptr},
    {"high_level", bytes_attribute<CommitCompileOutput, 2, 1, &CommitCompileOutput::high_level>,
     nullptr, nullptr, nullptr},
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
      {Py_tp_dealloc, reinterpret_cast<void*>(output_dealloc<CommitCompileOutput, 2>)},
      {Py_tp_getset, commit_output_getset},
  };
  PyType_Slot room_slots[] = {
      {Py_tp_dealloc, reinterpret_cast<void*>(output_dealloc<RoomCompileOutput, 2>)},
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
    made[1] = make_type(kClassNames[kCommitOutput], sizeof(CommitHolder),
                        commit_slots, std::size(commit_slots));
  }
  if (made[1] != nullptr) {
    made[2] = make_type(kClassNames[kRoomOutput], sizeof(RoomHolder), room_slots,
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

PyObject* new_room_output(RoomCompileOutput output, PyObject* data_room) {
  PyObject* obj = new_holder(kRoomOutput, std::move(output));
  if (obj == nullptr) {
    Py_XDECREF(data_room);
    return nullptr;
  }
  reinterpret_cast<RoomHolder*>(obj)->handed_out[0] = data_room;
  return obj;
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
