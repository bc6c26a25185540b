#include "csv.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tzr::validator {

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;
constexpr uint64_t kLows = 0x7F7F7F7F7F7F7F7Full;

// The high bit of each byte lane of `word` that equals `byte`, exactly (no
// borrow between lanes).
inline uint64_t lanes_equal(uint64_t word, char byte) {
  uint64_t x = word ^ (kOnes * static_cast<unsigned char>(byte));
  return ~(((x & kLows) + kLows) | x) & kHighs;
}

inline bool ends_field(char c) { return c == ',' || c == '\n' || c == '\r'; }

// Index of the first comma or line break in [i, end), or end.
inline size_t scan_field_end(const char* data, size_t i, size_t end) {
  // Eight bytes at a time, with the short zero-byte test: (x - 1) & ~x sets
  // the high bit of the lowest zero lane of x exactly (lanes above it may be
  // marked wrongly, but only the lowest mark is used). It finds the first
  // comma and the first byte below 0x0E, a set that holds both line breaks;
  // the byte found is then looked at, and the scan goes on past a control
  // character that is no line break.
  constexpr uint64_t kCommas = kOnes * ',';
  constexpr uint64_t kBelow = kOnes * 0x0E;
  while (i + 8 <= end) {
    uint64_t word;
    memcpy(&word, data + i, 8);
    uint64_t comma = word ^ kCommas;
    uint64_t marks = (((comma - kOnes) & ~comma) | ((word - kBelow) & ~word)) & kHighs;
    if (marks == 0) {
      i += 8;
      continue;
    }
    size_t at = i + static_cast<size_t>(__builtin_ctzll(marks) >> 3);  // little-endian lanes
    if (ends_field(data[at])) return at;
    i = at + 1;
  }
  while (i < end && !ends_field(data[i])) ++i;
  return i;
}

#if defined(__SSE2__)
// Bit k set: byte k of the 64 at p is a comma or a line break.
inline uint64_t delimiter_mask(const char* p) {
  const __m128i comma = _mm_set1_epi8(','), newline = _mm_set1_epi8('\n'), ret = _mm_set1_epi8('\r');
  uint64_t mask = 0;
  for (int k = 0; k < 4; ++k) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, comma), _mm_cmpeq_epi8(bytes, newline)),
                                _mm_cmpeq_epi8(bytes, ret));
    mask |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits))) << (16 * k);
  }
  return mask;
}
#endif

inline size_t find_quote(const char* data, size_t i, size_t end) {
  const void* at = memchr(data + i, '"', end - i);
  return at == nullptr ? end : static_cast<size_t>(static_cast<const char*>(at) - data);
}

}  // namespace

size_t find_line_break(const char* data, size_t from, size_t to) {
  size_t i = from;
  while (i + 8 <= to) {
    uint64_t word;
    memcpy(&word, data + i, 8);
    uint64_t hits = lanes_equal(word, '\n') | lanes_equal(word, '\r');
    if (hits != 0) return i + static_cast<size_t>(__builtin_ctzll(hits) >> 3);
    i += 8;
  }
  for (; i < to; ++i) {
    if (is_line_break(data[i])) return i;
  }
  return SIZE_MAX;
}

namespace {

// Where delimiters were last looked for: natively, `mask` marks the commas
// and line breaks among the 64 bytes at address `block`, and the fields that
// follow take their ends from it.
struct Delimiters {
  uintptr_t block;
  uint64_t mask;
};

struct Found {
  size_t stop;
  Delimiters delimiters;
};

#if defined(__SSE2__)
// The first comma or line break in [i, end), or end, looking further than
// the current block. Inlined into the reader: a record crosses into a new
// block two or three times, and a call there cost more than the work.
[[gnu::always_inline]] inline Found find_further(const char* data, size_t i, size_t end, Delimiters d) {
  uintptr_t at = reinterpret_cast<uintptr_t>(data + i);
  uintptr_t limit = reinterpret_cast<uintptr_t>(data + end);
  for (;;) {
    uintptr_t offset = at - d.block;  // wraps around when before the block
    if (offset < 64) {
      uint64_t rest = d.mask >> offset;
      if (rest != 0) return Found{i + static_cast<size_t>(__builtin_ctzll(rest)), d};
      i += 64 - offset;
      at = d.block + 64;
    }
    if (limit - at < 64) return Found{scan_field_end(data, i, end), d};
    d.block = at;
    d.mask = delimiter_mask(reinterpret_cast<const char*>(at));
  }
}
#endif

}  // namespace

Text* RecordReader::grow_fields() {
  size_t capacity = capacity_ < 16 ? 16 : capacity_ * 2;
  fields_ = static_cast<Text*>(checked_realloc(fields_, capacity * sizeof(Text)));
  capacity_ = capacity;
  return fields_;
}

RecordReader::~RecordReader() { free(fields_); }

size_t RecordReader::read(const char* data, size_t i, size_t end, bool at_eof, Arena& copies) {
  // The loop works on local copies, which the compiler keeps in registers;
  // they are stored back on the way out.
  Delimiters d{block_, mask_};
  Text* fields = fields_;
  size_t count = 0;
  size_t capacity = capacity_;
  // The first comma or line break in [from, end), or end.
  auto field_end = [data, end](size_t from, Delimiters& d) {
#if defined(__SSE2__)
    uintptr_t offset = reinterpret_cast<uintptr_t>(data + from) - d.block;
    if (offset < 64) {
      uint64_t rest = d.mask >> offset;
      if (rest != 0) return from + static_cast<size_t>(__builtin_ctzll(rest));
    }
    Found found = find_further(data, from, end, d);
    d = found.delimiters;
    return found.stop;
#else
    (void)d;
    return scan_field_end(data, from, end);
#endif
  };
  size_t next;
  QuoteProblem quote_problem = QuoteProblem::None;
  for (;;) {
    const char* text;
    size_t size;
    if (i < end && data[i] == '"') {
      // A quoted field. Its value is the text between the quotes when it
      // holds no doubled quote and the field ends at the closing quote;
      // otherwise it is put together in scratch_ and copied.
      size_t open = i + 1;
      size_t piece = open;  // start of the text not yet taken
      bool whole = true;
      size_t q;
      for (;;) {
        q = find_quote(data, piece, end);
        if (q == end) break;  // no closing quote in the data
        if (q + 1 == end || data[q + 1] != '"') break;
        if (whole) scratch_.clear();
        whole = false;
        scratch_.append(data + piece, q + 1 - piece);  // the text and one quote
        piece = q + 2;
      }
      // Unless the data ends here, a quote at its end may be the first of two.
      if (!at_eof && (q == end || q + 1 == end)) {
        next = kNeedMore;
        break;
      }
      if (q == end) {
        // The quote runs to the end of the input.
        quote_problem = QuoteProblem::NotClosed;
        if (whole) {
          text = data + open;
          size = end - open;
        } else {
          scratch_.append(data + piece, end - piece);
          text = copies.copy(scratch_.data(), scratch_.size());
          size = scratch_.size();
        }
        i = end;
      } else {
        size_t after = q + 1;
        size_t stop = field_end(after, d);
        if (stop == end && !at_eof) {
          next = kNeedMore;
          break;
        }
        if (stop != after && quote_problem == QuoteProblem::None) quote_problem = QuoteProblem::TextAfter;
        if (whole && stop == after) {
          text = data + open;
          size = q - open;
        } else {
          if (whole) scratch_.clear();
          scratch_.append(data + piece, q - piece);
          scratch_.append(data + after, stop - after);
          text = copies.copy(scratch_.data(), scratch_.size());
          size = scratch_.size();
        }
        i = stop;
      }
    } else {
      size_t stop = field_end(i, d);
      if (stop == end && !at_eof) {
        next = kNeedMore;
        break;
      }
      text = data + i;
      size = stop - i;
      i = stop;
    }
    if (count == capacity) {
      fields = grow_fields();
      capacity = capacity_;
    }
    fields[count++] = Text{text, size};
    if (i == end) {
      next = end;
      ended_by_line_break_ = false;
      break;
    }
    if (data[i++] != ',') {
      next = i;
      ended_by_line_break_ = true;
      break;
    }
  }
  block_ = d.block;
  mask_ = d.mask;
  count_ = count;
  quote_problem_ = quote_problem;
  return next;
}

}  // namespace tzr::validator
