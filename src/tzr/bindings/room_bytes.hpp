#pragma once
// Rooms written straight into the bytes object a binding returns. The room's
// writer grows a bytes object instead of a buffer of its own, which is then
// cut to the room's length and handed out: one buffer of the room's size per
// call instead of a buffer grown by doubling plus a copy of it.
//
//   thread_local std::size_t last_size = kFirstRoomSize;
//   return room_bytes(last_size, [&] { return compiling([&] { return compile(input); }); });

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "tzr/bindings/entry.hpp"
#include "tzr/proto/data_room/room_output.hpp"
#include "tzr/proto/data_room/room_writer.hpp"
#include "tzr/proto/encoded_bytes.hpp"

namespace tzr::bindings {

// A bytes object a room is written into as it is built, grown while it is
// written and cut to the room's length at the end.
class BytesMemory final : public proto::data_room::DataRoomWriter::Memory {
 public:
  BytesMemory() = default;
  BytesMemory(const BytesMemory&) = delete;
  BytesMemory& operator=(const BytesMemory&) = delete;
  ~BytesMemory() { Py_XDECREF(bytes_); }

  std::uint8_t* grow(std::size_t size) override {
    if (bytes_ == nullptr) {
      bytes_ = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(size));
    } else if (_PyBytes_Resize(&bytes_, static_cast<Py_ssize_t>(size)) != 0) {
      bytes_ = nullptr;  // released by the failed resize
    }
    if (bytes_ == nullptr) {
      PyErr_Clear();
      throw std::bad_alloc();
    }
    return reinterpret_cast<std::uint8_t*>(PyBytes_AS_STRING(bytes_));
  }

  // The bytes object cut to `size`, or nullptr with a Python error set.
  // When it would give back at most an eighth, its length is set in place:
  // cutting a large block moves it (realloc), and the allocator then judges
  // the next room's block, a little larger again, by the cut size, so every
  // compile of a room of the same size mapped fresh memory and paid a page
  // fault for each page it wrote. Kept whole, the freed block lets the next
  // one reuse it.
  PyObject* take(std::size_t size) {
    const auto held = static_cast<std::size_t>(PyBytes_GET_SIZE(bytes_));
    if (size <= held && held - size <= held / 8) {
      Py_SET_SIZE(bytes_, static_cast<Py_ssize_t>(size));
      PyBytes_AS_STRING(bytes_)[size] = '\0';
      return std::exchange(bytes_, nullptr);
    }
    if (_PyBytes_Resize(&bytes_, static_cast<Py_ssize_t>(size)) != 0) return nullptr;
    return std::exchange(bytes_, nullptr);
  }

 private:
  PyObject* bytes_ = nullptr;
};

// The first size of a thread's first room of a kind.
inline constexpr std::size_t kFirstRoomSize = std::size_t{1} << 17;

// A compile's result and, when the compile wrote its room into the bytes
// object set for it, that object (a new reference, cut to the room's length).
template <class Result>
struct WrittenRoom {
  Result result;
  PyObject* bytes = nullptr;
};

// Runs `compile` with a room output on a bytes object set for the call.
// `last_size` is the length of the last room written this way; the next
// one's bytes object starts at that size, so that it is rarely grown or cut
// by much. Throws what `compile` throws; std::bad_alloc when the bytes
// object cannot be cut.
template <class Compile>
auto compile_into_bytes(std::size_t& last_size, Compile&& compile)
    -> WrittenRoom<decltype(compile())> {
  BytesMemory memory;
  proto::data_room::RoomOutput output{.memory = &memory, .expected_size = last_size};
  WrittenRoom<decltype(compile())> out{[&] {
    const proto::data_room::RoomOutput::Scope scope(output);
    return compile();
  }()};
  if (output.written) {
    last_size = output.size;
    out.bytes = memory.take(output.size);
    if (out.bytes == nullptr) {
      PyErr_Clear();
      throw std::bad_alloc();
    }
  }
  return out;
}

// Runs `compile` (which returns an EncodedBytes) that way. A compile that
// writes its room as it builds leaves it in the bytes object, which is
// returned; the others return their encoding, which is copied.
template <class Compile>
PyObject* room_bytes(std::size_t& last_size, Compile&& compile) {
  const auto [room, bytes] = compile_into_bytes(last_size, compile);
  if (bytes != nullptr) return bytes;
  return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(room.data()),
                                   static_cast<Py_ssize_t>(room.size()));
}

}  // namespace tzr::bindings
