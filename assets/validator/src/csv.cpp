#include "csv.hpp"

#include "platform.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tzr::validator {

namespace {

constexpr size_t kInitialBuffer = size_t{1} << 20;
constexpr size_t kNotQuoted = SIZE_MAX;

inline bool ends_field(char c) { return c == ',' || c == '\n' || c == '\r'; }

// Index of the first comma or line break in [from, end), or end.
inline size_t scan_field(const char* buffer, size_t from, size_t end) {
  // Eight bytes at a time. For each delimiter, a lane of (word ^ pattern) is
  // zero exactly where the byte is that delimiter; the expression below sets
  // the high bit of exactly those lanes (no borrow between lanes).
  constexpr uint64_t ones = 0x0101010101010101ull, lows = 0x7F7F7F7F7F7F7F7Full;
  size_t i = from;
#if defined(__SSE2__)
  // Sixteen bytes at a time where the processor has vector compares.
  const __m128i comma16 = _mm_set1_epi8(','), newline16 = _mm_set1_epi8('\n'), ret16 = _mm_set1_epi8('\r');
  while (i + 16 <= end) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buffer + i));
    __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, comma16), _mm_cmpeq_epi8(bytes, newline16)),
                                _mm_cmpeq_epi8(bytes, ret16));
    int mask = _mm_movemask_epi8(hits);
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    i += 16;
  }
#endif
  while (i + 8 <= end) {
    uint64_t word;
    memcpy(&word, buffer + i, 8);
    uint64_t comma = word ^ (ones * ','), newline = word ^ (ones * '\n'), ret = word ^ (ones * '\r');
    uint64_t zero = ~(((comma & lows) + lows) | comma) | ~(((newline & lows) + lows) | newline) |
                    ~(((ret & lows) + lows) | ret);
    zero &= ~lows;
    if (zero != 0) return i + static_cast<size_t>(__builtin_ctzll(zero) >> 3);  // little-endian lanes
    i += 8;
  }
  while (i < end && !ends_field(buffer[i])) ++i;
  return i;
}

}  // namespace

CsvReader::CsvReader(int fd)
    : fd_(fd), buffer_(static_cast<char*>(checked_realloc(nullptr, kInitialBuffer))), capacity_(kInitialBuffer) {
  unquoted_.reserve(256);
}

CsvReader::~CsvReader() { free(buffer_); }

bool CsvReader::refill(size_t keep) {
  size_t kept = end_ - keep;
  if (keep > 0 && kept > 0) memmove(buffer_, buffer_ + keep, kept);
  end_ = kept;
  pos_ = 0;
  if (end_ == capacity_) {
    capacity_ *= 2;
    buffer_ = static_cast<char*>(checked_realloc(buffer_, capacity_));
  }
  while (end_ < capacity_) {
    long got = platform::read_some(fd_, buffer_ + end_, capacity_ - end_, &error_);
    if (got < 0) return false;
    if (got == 0) {
      eof_ = true;
      break;
    }
    end_ += static_cast<size_t>(got);
  }
  return true;
}

int CsvReader::next(Vec<Text>& fields) {
  for (;;) {
    // Skip empty lines before the record.
    size_t i = pos_;
    for (;;) {
      if (i == end_) {
        if (eof_) {
          pos_ = i;
          return 0;
        }
        if (!refill(i)) return -1;
        i = 0;
        continue;
      }
      if (buffer_[i] != '\n' && buffer_[i] != '\r') break;
      ++i;
    }
    pos_ = i;

    fields.clear();
    unquoted_.clear();
    unquoted_at_.clear();
    // A record that runs past the buffered input is read again from its
    // start once more input is in.
    bool need_more = false;
    for (;;) {
      if (i < end_ && buffer_[i] == '"') {
        size_t offset = unquoted_.size();
        ++i;
        bool closed = false;
        for (;;) {
          const char* quote = static_cast<const char*>(memchr(buffer_ + i, '"', end_ - i));
          if (quote == nullptr) {
            if (!eof_) {
              need_more = true;
            } else {
              unquoted_.append(buffer_ + i, end_ - i);
              i = end_;
            }
            break;
          }
          size_t at = static_cast<size_t>(quote - buffer_);
          unquoted_.append(buffer_ + i, at - i);
          i = at + 1;
          if (i == end_ && !eof_) {
            need_more = true;
            break;
          }
          if (i < end_ && buffer_[i] == '"') {
            unquoted_.push('"');
            ++i;
            continue;
          }
          closed = true;
          break;
        }
        if (need_more) break;
        if (closed) {
          size_t j = scan_field(buffer_, i, end_);
          if (j == end_ && !eof_) {
            need_more = true;
            break;
          }
          unquoted_.append(buffer_ + i, j - i);
          i = j;
        }
        fields.push(Text{nullptr, unquoted_.size() - offset});
        unquoted_at_.push(offset);
      } else {
        size_t j = scan_field(buffer_, i, end_);
        if (j == end_ && !eof_) {
          need_more = true;
          break;
        }
        fields.push(Text{buffer_ + i, j - i});
        unquoted_at_.push(kNotQuoted);
        i = j;
      }
      if (i == end_) break;
      if (buffer_[i++] != ',') break;
    }
    if (need_more) {
      if (!refill(pos_)) return -1;
      continue;
    }
    pos_ = i;
    for (size_t k = 0; k < fields.size(); ++k) {
      if (unquoted_at_[k] != kNotQuoted) fields[k].data = unquoted_.data() + unquoted_at_[k];
    }
    return 1;
  }
}

}  // namespace tzr::validator
