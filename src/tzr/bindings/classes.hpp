#pragma once
// The module's four classes: final, without constructor, with read-only
// attributes whose every read builds new objects.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <optional>
#include <vector>


// Declared only: the bindings of other room kinds include this file and need
// none of the data science versions (bindings/data_science.hpp has them).
namespace tzr::data_science {
struct CommitCompileContext;
struct RoomCompileOutput;
struct CommitCompileOutput;
}  // namespace tzr::data_science

namespace tzr::bindings {

using RoomCompileOutput = data_science::RoomCompileOutput;
using CommitCompileOutput = data_science::CommitCompileOutput;

enum class DataLabNode : std::uint8_t {
  Users = 1,
  Segments = 2,
  Demographics = 3,
  Embeddings = 4,
  Statistics = 5,
};

// The class names in registration order, and their type objects (created by
// create_class_types, nullptr before).
inline constexpr const char* kClassNames[] = {
    "PyCommitCompileContext", "DataScienceCommitCompileOutput",
    "DataScienceDataRoomCompileOutput", "DataLabNode"};
PyObject* class_type(std::size_t index);

// Creates the four type objects once; false with an error set on failure.
bool create_class_types();

PyObject* new_context(data_science::CommitCompileContext context);
// `data_room`: the room's bytes when the compile wrote them into a bytes
// object (the reference is stolen), else nullptr: `output.data_room` holds
// them.
PyObject* new_room_output(RoomCompileOutput output, PyObject* data_room = nullptr);
PyObject* new_commit_output(CommitCompileOutput output);

// A deep copy of the context held by `obj`, or nullopt with TypeError set.
std::optional<data_science::CommitCompileContext> to_context(PyObject* obj, const char* param);
std::optional<DataLabNode> to_data_lab_node(PyObject* obj, const char* param);

}  // namespace tzr::bindings
