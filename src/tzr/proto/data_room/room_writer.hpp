#pragma once
// A DataRoom written while its configuration elements are built. Each
// appended element is encoded at once, at the end of the output memory, so
// that its builder may drop the value (and the next element reuse its
// memory); the room's own fields and the two lengths go in front of the
// elements at the end, into room left for them. The result is the bytes that
// encode_data_room gives for the room whose configuration holds the appended
// elements in order.
//
//   DataRoomWriter writer(DataRoom{.id = ..., .name = ..., ...});
//   writer.append(element);                  // the value may go now
//   EncodedBytes framed = std::move(writer).finish();

#include <cstddef>
#include <cstdint>
#include <span>

#include "tzr/proto/data_room/data_room.hpp"
#include "tzr/proto/encoded_bytes.hpp"
#include "tzr/proto/wire.hpp"

namespace tzr::proto::data_room {

class DataRoomWriter {
 public:
  // Memory owned by the caller that the output is written into instead of
  // the writer's own (the Python binding writes a room straight into the
  // bytes object it hands out).
  class Memory {
   public:
    // The memory grown to at least `size` bytes, its contents kept; throws
    // std::bad_alloc.
    virtual std::uint8_t* grow(std::size_t size) = 0;

   protected:
    ~Memory() = default;
  };

  // `head`: the room's id, name, description and governance; its
  // configuration is left out (it is the appended elements).
  explicit DataRoomWriter(DataRoom head);
  // The same, its memory first sized for elements of about `expected_size`
  // bytes in all: a room whose size its caller can foresee is written
  // without the buffer being moved as it grows.
  DataRoomWriter(DataRoom head, std::size_t expected_size);
  // The output goes to `memory`, first sized for a room of `expected_size`
  // bytes; end with finish_in_place.
  DataRoomWriter(DataRoom head, Memory& memory, std::size_t expected_size);
  ~DataRoomWriter() {
    if (memory_ == nullptr) EncodedBytes::release(buffer_);
  }
  DataRoomWriter(const DataRoomWriter&) = delete;
  DataRoomWriter& operator=(const DataRoomWriter&) = delete;

  void append(const ConfigurationElement& element);
  // An element encoded by the caller: `body` is the ConfigurationElement's
  // fields, without key and length.
  void append_encoded(std::span<const std::uint8_t> body);
  // The same, written in place: `write(w)` writes exactly `size` bytes.
  template <class Write>
  void append_in_place(std::size_t size, Write&& write) {
    reserve(key_size(1) + varint_size(size) + size);
    Writer w{buffer_ + end_};
    w.key(1, WireType::LengthDelimited);  // DataRoomConfiguration.elements
    w.varint(size);
    write(w);
    end_ = static_cast<std::size_t>(w.pos - buffer_);
  }
  // The bytes of the elements appended so far.
  std::size_t elements_size() const { return end_ - front_; }
  EncodedBytes finish() &&;
  // For a writer on caller memory: the room's fields and the two lengths
  // are written so that the encoding starts at the memory's first byte;
  // returns its length.
  std::size_t finish_in_place() &&;

 private:
  // What goes in front of the elements, measured once for both ends.
  struct Frame {
    std::size_t elements;  // the configuration's length: the elements written
    std::size_t body;      // the room's length
    std::size_t in_front;  // the bytes before the elements
  };
  Frame frame() const;
  void reserve(std::size_t more);
  // Writes what goes in front of the elements at `at`: the room's length,
  // its own fields, the configuration's key and length.
  void write_front(std::uint8_t* at, std::size_t body, std::size_t elements) const;

  DataRoom head_;
  std::size_t head_size_ = 0;  // the encoding of head_'s fields
  std::uint8_t* buffer_ = nullptr;
  std::size_t front_ = 0;  // where the elements start
  std::size_t end_ = 0;
  std::size_t capacity_ = 0;
  Memory* memory_ = nullptr;
};

}  // namespace tzr::proto::data_room
