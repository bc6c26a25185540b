#pragma once
// Where a room written as it is built goes. By default a compile returns its
// encoding in memory of its own, which the Python binding then copies into
// the bytes object it hands out; a binding that sets a RoomOutput for the
// duration of one call has the room written straight into memory it owns
// instead. The compile steps that write as they build (media insights v3 to
// v5, audience builder, lookalike, data lab, data science rooms) take it; the
// others ignore it, and the caller then uses their returned encoding.
//
//   RoomOutput output{.memory = &bytes, .expected_size = last_size};
//   const RoomOutput::Scope scope(output);
//   EncodedBytes room = compile(...);   // empty when output.written
//   if (output.written) ... output.size bytes at the start of `bytes` ...
//
// A compile step that writes as it builds goes through write_room, which
// takes the output when there is one.

#include <cstddef>
#include <utility>

#include "tzr/proto/data_room/data_room.hpp"
#include "tzr/proto/data_room/room_writer.hpp"
#include "tzr/proto/encoded_bytes.hpp"

namespace tzr::proto::data_room {

struct RoomOutput {
  DataRoomWriter::Memory* memory = nullptr;
  std::size_t expected_size = 0;  // the memory's first size
  bool written = false;           // set by the compile that wrote into it
  std::size_t size = 0;           // the length of what it wrote

  // The output of this thread's compile, if a caller set one, taken by the
  // first room written in the call: a room compiled on the way (none is
  // today) must not write over it. A compile that writes its room without
  // write_room claims it itself (the data science configurations).
  static RoomOutput* claim() noexcept { return std::exchange(current_, nullptr); }

  // Sets `output` for this thread until the scope ends.
  class Scope {
   public:
    explicit Scope(RoomOutput& output) noexcept : previous_(current_) { current_ = &output; }
    ~Scope() { current_ = previous_; }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    RoomOutput* previous_;
  };

 private:
  static inline thread_local RoomOutput* current_ = nullptr;
};

// A room written as it is built: `build(writer)` appends its elements. On
// the output set for this call when there is one (the room is left there and
// an empty encoding returned), else on memory of the writer's own (its
// encoding is returned).
template <class Build>
EncodedBytes write_room(DataRoom head, Build&& build) {
  if (RoomOutput* output = RoomOutput::claim(); output != nullptr) {
    DataRoomWriter writer(std::move(head), *output->memory, output->expected_size);
    build(writer);
    output->size = std::move(writer).finish_in_place();
    output->written = true;
    return {};
  }
  DataRoomWriter writer(std::move(head));
  build(writer);
  return std::move(writer).finish();
}

}  // namespace tzr::proto::data_room
