#pragma once
// An encoding held in memory of its own: allocated at its final length, or
// grown while it is written, and filled once by the writer, never cleared
// first. A byte vector of the final length would zero every byte before the
// writer overwrites it, which for a room of shipped scripts is a twentieth
// of its compile.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>

namespace tzr::proto {

class EncodedBytes {
 public:
  EncodedBytes() = default;

  // `size` bytes whose contents the caller writes before reading them.
  static EncodedBytes for_writing(std::size_t size) {
    return adopt(allocate(size), 0, size);
  }

  // Takes over `buffer` (from `allocate` or `reallocate`), whose bytes
  // [offset, offset + size) are the encoding.
  static EncodedBytes adopt(std::uint8_t* buffer, std::size_t offset, std::size_t size) noexcept {
    EncodedBytes out;
    out.buffer_.reset(buffer);
    out.offset_ = offset;
    out.size_ = size;
    return out;
  }

  // Memory for a buffer that EncodedBytes may adopt; throws std::bad_alloc.
  static std::uint8_t* allocate(std::size_t size) { return reallocate(nullptr, size); }
  // Grows such a buffer, keeping its contents (large buffers are remapped,
  // not copied).
  static std::uint8_t* reallocate(std::uint8_t* buffer, std::size_t size) {
    void* grown = std::realloc(buffer, size == 0 ? 1 : size);
    if (grown == nullptr) throw std::bad_alloc();
    return static_cast<std::uint8_t*>(grown);
  }
  static void release(std::uint8_t* buffer) noexcept { std::free(buffer); }

  std::uint8_t* data() noexcept { return buffer_.get() + offset_; }
  const std::uint8_t* data() const noexcept { return buffer_.get() + offset_; }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  std::span<const std::uint8_t> view() const noexcept { return {data(), size_}; }
  operator std::span<const std::uint8_t>() const noexcept { return view(); }

  friend bool operator==(const EncodedBytes& a, const EncodedBytes& b) noexcept {
    return a.size_ == b.size_ && (a.size_ == 0 || std::memcmp(a.data(), b.data(), a.size_) == 0);
  }

 private:
  struct Release {
    void operator()(std::uint8_t* buffer) const noexcept { EncodedBytes::release(buffer); }
  };
  std::unique_ptr<std::uint8_t, Release> buffer_;
  std::size_t offset_ = 0;
  std::size_t size_ = 0;
};

}  // namespace tzr::proto
