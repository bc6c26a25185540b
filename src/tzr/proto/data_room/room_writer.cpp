/*
 * Builds an encoded DataRoom without holding its elements as objects: the constructor leaves a gap
 * at the front, appends add encoded elements behind it, and finishing fills the gap with the
 * lengths and head fields, which depend on the final size. The buffer is either the writer's own,
 * ended with finish, or the caller's, ended with finish_in_place.
 */
#include "tzr/proto/data_room/room_writer.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "tzr/proto/codec.hpp"

namespace tzr::proto::data_room {

namespace {
constexpr std::uint32_t kConfigurationTag = 5;  // DataRoom.initial_configuration
constexpr std::uint32_t kElementTag = 1;        // DataRoomConfiguration.elements
// A 64-bit value at 7 bits per byte takes at most ten bytes.
constexpr std::size_t kMaxVarint = 10;
constexpr std::size_t kFirstCapacity = std::size_t{1} << 16;
}  // namespace

DataRoomWriter::DataRoomWriter(DataRoom head) : DataRoomWriter(std::move(head), 0) {}

DataRoomWriter::DataRoomWriter(DataRoom head, std::size_t expected_size) : head_(std::move(head)) {
  // The writer emits the configuration itself; one left in the head would be counted in head_size_
  // and written a second time.
  head_.initial_configuration.reset();
  head_size_ = encoded_size(head_);
  // The room's size, its fields, the configuration's key and its size.
  front_ = kMaxVarint + head_size_ + key_size(kConfigurationTag) + kMaxVarint;
  end_ = front_;
  capacity_ = front_ + std::max(expected_size, kFirstCapacity);
  try {
    buffer_ = EncodedBytes::allocate(capacity_);
  } catch (const std::bad_alloc&) {
    // Only a guess: start small and grow as the elements come.
    capacity_ = front_ + kFirstCapacity;
    buffer_ = EncodedBytes::allocate(capacity_);
  }
}

DataRoomWriter::DataRoomWriter(DataRoom head, Memory& memory, std::size_t expected_size)
    : head_(std::move(head)), memory_(&memory) {
  head_.initial_configuration.reset();
  head_size_ = encoded_size(head_);
  // Room in front for the two lengths of a room of the expected size: the
  // elements are moved at the end only when the guess was wrong.
  const std::size_t length = varint_size(expected_size);
  front_ = length + head_size_ + key_size(kConfigurationTag) + length;
  end_ = front_;
  capacity_ = std::max(expected_size, front_ + 1);
  buffer_ = memory_->grow(capacity_);
}

void DataRoomWriter::reserve(std::size_t more) {
  if (buffer_ != nullptr && end_ + more <= capacity_) return;
  // Doubling keeps repeated copying rare, while end_ + more lets one large element fit in a single
  // step.
  const std::size_t wanted = std::max({end_ + more, 2 * capacity_, front_ + kFirstCapacity});
  buffer_ = memory_ != nullptr ? memory_->grow(wanted) : EncodedBytes::reallocate(buffer_, wanted);
  capacity_ = wanted;
}

void DataRoomWriter::append(const ConfigurationElement& element) {
  detail::SizeTable table;
  const std::size_t size = detail::body_size(element, table);
  reserve(key_size(kElementTag) + varint_size(size) + size);
  // Created only after reserve, which may move the buffer.
  Writer w{buffer_ + end_};
  w.key(kElementTag, WireType::LengthDelimited);
  w.varint(size);
  detail::write_body(element, w, table);
  end_ = static_cast<std::size_t>(w.pos - buffer_);
}

// The body is an element's fields without key or length, and is copied unchecked. It must not
// point into this buffer, which reserve may move.
void DataRoomWriter::append_encoded(std::span<const std::uint8_t> body) {
  reserve(key_size(kElementTag) + varint_size(body.size()) + body.size());
  Writer w{buffer_ + end_};
  w.key(kElementTag, WireType::LengthDelimited);
  w.varint(body.size());
  w.raw(body.data(), body.size());
  end_ = static_cast<std::size_t>(w.pos - buffer_);
}

void DataRoomWriter::write_front(std::uint8_t* at, std::size_t body, std::size_t elements) const {
  Writer w{at};
  w.varint(body);
  detail::SizeTable table;
  // Called to fill the table that write_body reads; the size itself is already in head_size_.
  detail::body_size(head_, table);
  detail::write_body(head_, w, table);
  w.key(kConfigurationTag, WireType::LengthDelimited);
  w.varint(elements);
}

// With a 20-byte head and 300 bytes of elements, configuration is 1 + 2 = 3, body is 323 and
// in_front is 2 + 20 + 3 = 25.
DataRoomWriter::Frame DataRoomWriter::frame() const {
  const std::size_t elements = end_ - front_;
  const std::size_t configuration = key_size(kConfigurationTag) + varint_size(elements);
  const std::size_t body = head_size_ + configuration + elements;
  return Frame{.elements = elements,
               .body = body,
               .in_front = varint_size(body) + head_size_ + configuration};
}

EncodedBytes DataRoomWriter::finish() && {
  // Caller memory is not ours to hand out (or free) as EncodedBytes.
  if (memory_ != nullptr) throw std::logic_error("a writer into caller memory ends with finish_in_place");
  const Frame f = frame();
  // The front is placed right up against the elements, so they never move. In the example for
  // frame, front_ is 10 + 20 + 1 + 10 = 41 and start is 16.
  const std::size_t start = front_ - f.in_front;
  write_front(buffer_ + start, f.body, f.elements);
  std::uint8_t* buffer = std::exchange(buffer_, nullptr);
  return EncodedBytes::adopt(buffer, start, f.in_front + f.elements);
}

std::size_t DataRoomWriter::finish_in_place() && {
  // Without caller memory the bytes would be left with nobody to free them.
  if (memory_ == nullptr) throw std::logic_error("a writer of its own memory ends with finish");
  const Frame f = frame();
  if (f.in_front != front_) {
    if (f.in_front > front_) reserve(f.in_front - front_);
    // Must come before write_front, which would overwrite the first elements if the front outgrew
    // its gap. The ranges can overlap, hence memmove.
    std::memmove(buffer_ + f.in_front, buffer_ + front_, f.elements);
  }
  write_front(buffer_, f.body, f.elements);
  buffer_ = nullptr;
  return f.in_front + f.elements;
}

}  // namespace tzr::proto::data_room
