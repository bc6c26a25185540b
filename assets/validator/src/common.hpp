// Small building blocks of the validator. The program is built natively and
// for wasm32-wasi, where no C++ standard library is available: only the C
// library is used, containers are our own, and nothing throws.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#if __has_include(<new>)
#include <new>
#else
inline void* operator new(size_t, void* where) noexcept { return where; }
#endif

namespace tzr::validator {

// Ends the program after an allocation failed (defined in main.cpp).
[[noreturn]] void out_of_memory();

inline void* checked_realloc(void* old, size_t bytes) {
  void* fresh = realloc(old, bytes == 0 ? 1 : bytes);
  if (fresh == nullptr) out_of_memory();
  return fresh;
}

template <typename T>
T&& move(T& value) {
  return static_cast<T&&>(value);
}

// A growable array. Elements are moved on growth, so it may hold values that
// own memory themselves (such as other Vecs).
template <typename T>
class Vec {
 public:
  Vec() = default;
  Vec(const Vec&) = delete;
  Vec& operator=(const Vec&) = delete;
  Vec(Vec&& other) noexcept : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
  }
  Vec& operator=(Vec&& other) noexcept {
    if (this != &other) {
      destroy();
      data_ = other.data_;
      size_ = other.size_;
      capacity_ = other.capacity_;
      other.data_ = nullptr;
      other.size_ = other.capacity_ = 0;
    }
    return *this;
  }
  ~Vec() { destroy(); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  T& back() { return data_[size_ - 1]; }
  void pop() { data_[--size_].~T(); }

  void reserve(size_t wanted) {
    if (wanted > capacity_) grow(wanted);
  }
  void push(T value) {
    if (size_ == capacity_) grow(size_ + 1);
    new (data_ + size_) T(move(value));
    ++size_;
  }
  // Appends a default-constructed element and returns it.
  T& emplace() {
    if (size_ == capacity_) grow(size_ + 1);
    new (data_ + size_) T();
    return data_[size_++];
  }
  void clear() {
    for (size_t i = 0; i < size_; ++i) data_[i].~T();
    size_ = 0;
  }
  // Sets the size to n; elements beyond the old size are left unset (plain
  // data only).
  void resize(size_t n) {
    static_assert(__is_trivially_copyable(T));
    reserve(n);
    size_ = n;
  }
  // Appends copies of n elements (plain data only).
  void append(const T* from, size_t n) {
    static_assert(__is_trivially_copyable(T));
    if (n == 0) return;
    if (n > SIZE_MAX / 2 / sizeof(T) - size_) out_of_memory();  // size_ + n would overflow
    reserve(size_ + n);
    memcpy(static_cast<void*>(data_ + size_), from, n * sizeof(T));
    size_ += n;
  }
  // Replaces the contents with n zero bytes' worth of elements (plain data
  // only).
  void assign_zeroed(size_t n) {
    static_assert(__is_trivially_copyable(T));
    clear();
    reserve(n);
    if (n > 0) memset(static_cast<void*>(data_), 0, n * sizeof(T));
    size_ = n;
  }

 private:
  void grow(size_t wanted) {
    // Past this the doubling below would overflow (and no such block exists).
    if (wanted > SIZE_MAX / 2 / sizeof(T)) out_of_memory();
    size_t capacity = capacity_ < 8 ? 8 : capacity_ * 2;
    while (capacity < wanted) capacity *= 2;
    if constexpr (__is_trivially_copyable(T)) {
      // realloc can often grow in place (or remap pages) instead of copying.
      data_ = static_cast<T*>(checked_realloc(data_, capacity * sizeof(T)));
      capacity_ = capacity;
      return;
    }
    T* fresh = static_cast<T*>(checked_realloc(nullptr, capacity * sizeof(T)));
    for (size_t i = 0; i < size_; ++i) {
      new (fresh + i) T(move(data_[i]));
      data_[i].~T();
    }
    free(data_);
    data_ = fresh;
    capacity_ = capacity;
  }
  void destroy() {
    clear();
    free(data_);
    data_ = nullptr;
    capacity_ = 0;
  }

  T* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// A growable byte buffer for building text.
class Bytes : public Vec<char> {
 public:
  using Vec<char>::append;
  void append(const void* bytes, size_t n) { append(static_cast<const char*>(bytes), n); }
  void append(const char* text) { append(text, strlen(text)); }
  void append(const Bytes& other) { append(other.data(), other.size()); }
  void append_u64(uint64_t value) {
    char digits[20];
    size_t n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    size_t at = size();
    resize(at + n);
    for (size_t k = 0; k < n; ++k) data()[at + k] = digits[n - 1 - k];
  }
};

// Copies 1 to 16 bytes with a few fixed-size moves (the copies may overlap)
// rather than a call: most copied values are short.
inline void copy_short(char* to, const char* from, size_t n) {
  if (n >= 8) {
    uint64_t head, tail;
    memcpy(&head, from, 8);
    memcpy(&tail, from + n - 8, 8);
    memcpy(to, &head, 8);
    memcpy(to + n - 8, &tail, 8);
  } else if (n >= 4) {
    uint32_t head, tail;
    memcpy(&head, from, 4);
    memcpy(&tail, from + n - 4, 4);
    memcpy(to, &head, 4);
    memcpy(to + n - 4, &tail, 4);
  } else {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

// Bytes that keep their address until clear(): blocks are never moved, so
// views into them stay valid while more is added.
class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  Arena(Arena&& other) noexcept
      : blocks_(move(other.blocks_)), spare_(other.spare_), next_(other.next_), left_(other.left_) {
    other.spare_ = other.next_ = nullptr;
    other.left_ = 0;
  }
  ~Arena() {
    clear();
    free(spare_);
  }

  const char* copy(const char* bytes, size_t n) {
    if (n == 0) return "";
    if (n > left_) start_block(n);
    char* at = next_;
    if (n <= 16) {
      copy_short(at, bytes, n);
    } else {
      memcpy(at, bytes, n);
    }
    next_ += n;
    left_ -= n;
    return at;
  }
  // Frees the blocks; one of the standard size is kept for reuse.
  void clear() {
    for (const Block& block : blocks_) {
      if (spare_ == nullptr && block.size == kBlock) {
        spare_ = block.data;
      } else {
        free(block.data);
      }
    }
    blocks_.clear();
    next_ = nullptr;
    left_ = 0;
  }

 private:
  static constexpr size_t kBlock = size_t{1} << 16;
  struct Block {
    char* data;
    size_t size;
  };

  void start_block(size_t wanted) {
    size_t size = wanted > kBlock ? wanted : kBlock;
    char* data;
    if (size == kBlock && spare_ != nullptr) {
      data = spare_;
      spare_ = nullptr;
    } else {
      data = static_cast<char*>(checked_realloc(nullptr, size));
    }
    blocks_.push(Block{data, size});
    next_ = data;
    left_ = size;
  }

  Vec<Block> blocks_;
  char* spare_ = nullptr;
  char* next_ = nullptr;
  size_t left_ = 0;
};

// A view of bytes owned elsewhere.
struct Text {
  const char* data = nullptr;
  size_t size = 0;

  bool equals(const char* literal) const {
    size_t n = strlen(literal);
    return n == size && memcmp(data, literal, n) == 0;
  }
};

}  // namespace tzr::validator
