#pragma once
// An encoding held in memory of its own: allocated at its final length and
// filled once by the writer, never cleared first. A byte vector of that
// length would zero every byte before the writer overwrites it, which for a
// room of shipped scripts is a twentieth of its compile.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

namespace tzr::proto {

class EncodedBytes {
 public:
  EncodedBytes() = default;

  // `size` bytes whose contents the caller writes before reading them.
  static EncodedBytes for_writing(std::size_t size) {
    EncodedBytes out;
    // Default-initialised: the memory is not cleared.
    out.data_.reset(size == 0 ? nullptr : new std::uint8_t[size]);
    out.size_ = size;
    return out;
  }

  std::uint8_t* data() noexcept { return data_.get(); }
  const std::uint8_t* data() const noexcept { return data_.get(); }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  std::span<const std::uint8_t> view() const noexcept { return {data_.get(), size_}; }
  operator std::span<const std::uint8_t>() const noexcept { return view(); }

  friend bool operator==(const EncodedBytes& a, const EncodedBytes& b) noexcept {
    return a.size_ == b.size_ && (a.size_ == 0 || std::memcmp(a.data(), b.data(), a.size_) == 0);
  }

 private:
  std::unique_ptr<std::uint8_t[]> data_;
  std::size_t size_ = 0;
};

}  // namespace tzr::proto
