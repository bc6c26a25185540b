#include "phone.hpp"

namespace tzr::validator {

namespace {

// What parsing uses of the main region of one country calling code.
struct PhoneRegion {
  uint16_t calling_code;
  int32_t prefix_program;   // national prefix for parsing, or -1
  int32_t prefix_groups;    // its capturing groups
  int32_t transform;        // index into kPhoneTransforms, or -1
  int32_t general_program;  // general national number pattern, or -1
  uint32_t lengths;         // bit k set: k digits is a possible length
  uint8_t min_length, max_length;
  uint32_t local_lengths;   // lengths possible only for local dialling
  uint16_t prefix_first;    // bit d set: a national prefix match may begin with digit d
};

// Opcodes of the pattern programs (as the generator writes them).
enum : int32_t { kClass, kSplit, kJmp, kSave, kEol, kMatch };

#include "phone_tables.inc"

constexpr int kRegionCount = static_cast<int>(sizeof kPhoneRegions / sizeof kPhoneRegions[0]);

struct CodeIndex {
  int16_t region[1000] = {};
  constexpr CodeIndex() {
    for (int k = 0; k < 1000; ++k) region[k] = -1;
    for (int k = 0; k < kRegionCount; ++k) region[kPhoneRegions[k].calling_code] = static_cast<int16_t>(k);
  }
};
constexpr CodeIndex kCodeIndex;

constexpr int kMaxInput = 48;  // longer than any national number handled here
constexpr int kSlots = 2 * (kPhoneMaxGroups + 1);

// A backtracking matcher for the pattern programs, anchored at the start of
// the input. Each (instruction, position) state is explored at most once, so
// a run costs at most program length x input length steps whatever the
// pattern; the first match found is the one a backtracking engine finds, as
// a state reached again has already failed.
class Matcher {
 public:
  // Returns the end of the match, or -1. With `full`, only a match that ends
  // at the end of the input counts. captures[2k], captures[2k+1] delimit
  // group k, or are -1.
  int run(const int32_t* program, const char* digits, int n, bool full, int* captures) {
    if (n > kMaxInput) return -1;
    next_generation();
    for (int k = 0; k < kSlots; ++k) captures[k] = -1;
    frames_.clear();
    frames_.push(Frame{0, 0, -1, 0});
    const int width = n + 1;
    while (!frames_.empty()) {
      Frame frame = frames_.back();
      frames_.clear_last();
      if (frame.slot >= 0) {
        captures[frame.slot] = frame.old;
        continue;
      }
      int pc = frame.pc, pos = frame.pos;
      for (;;) {
        uint32_t& stamp = stamps_[static_cast<size_t>(pc) * width + pos];
        if (stamp == generation_) break;
        stamp = generation_;
        int32_t op = program[pc];
        if (op == kClass) {
          if (pos < n && ((program[pc + 1] >> (digits[pos] - '0')) & 1)) {
            pc += 2;
            ++pos;
            continue;
          }
          break;
        } else if (op == kSplit) {
          frames_.push(Frame{program[pc + 2], pos, -1, 0});
          pc = program[pc + 1];
        } else if (op == kJmp) {
          pc = program[pc + 1];
        } else if (op == kSave) {
          int slot = program[pc + 1];
          frames_.push(Frame{0, 0, slot, captures[slot]});
          captures[slot] = pos;
          pc += 2;
        } else if (op == kEol) {
          if (pos != n) break;
          pc += 1;
        } else {  // kMatch
          if (!full || pos == n) return pos;
          break;
        }
      }
    }
    return -1;
  }

 private:
  struct Frame {
    int32_t pc, pos;
    int32_t slot;  // >= 0: restore this capture slot to `old` on backtracking
    int32_t old;
  };

  // A small stack with the Vec interface this needs.
  struct Frames {
    Vec<Frame> items;
    size_t size = 0;
    void clear() { size = 0; }
    bool empty() const { return size == 0; }
    Frame back() const { return items[size - 1]; }
    void clear_last() { --size; }
    void push(Frame frame) {
      if (size == items.size()) items.push(frame);
      else items[size] = frame;
      ++size;
    }
  };

  void next_generation() {
    if (stamps_.empty()) {
      size_t count = static_cast<size_t>(kPhoneMaxProgram) * (kMaxInput + 1);
      stamps_.reserve(count);
      for (size_t k = 0; k < count; ++k) stamps_.push(0);
    }
    if (++generation_ == 0) {
      for (uint32_t& stamp : stamps_) stamp = 0;
      generation_ = 1;
    }
  }

  Vec<uint32_t> stamps_;
  uint32_t generation_ = 0;
  Frames frames_;
};

// Whether the eight bytes at s are all ASCII digits. A byte is one when its
// high nibble is 3 and stays 3 after adding 6; a lane that carries into the
// next fails the first test itself.
inline bool all_digits(const char* s) {
  uint64_t word;
  memcpy(&word, s, 8);
  constexpr uint64_t kNibbles = 0xF0F0F0F0F0F0F0F0ull;
  constexpr uint64_t kThrees = 0x3030303030303030ull;
  return (word & kNibbles) == kThrees && ((word + 0x0606060606060606ull) & kNibbles) == kThrees;
}

bool full_match(Matcher& matcher, int32_t program, const char* digits, int n) {
  if (program < 0) return false;
  int captures[kSlots];
  return matcher.run(kPhoneProgram + program, digits, n, true, captures) >= 0;
}

enum class Length { Possible, TooShort, TooLong, LocalOnly, Invalid };

Length test_length(const PhoneRegion& region, int n) {
  if ((region.local_lengths >> n) & 1) return Length::LocalOnly;
  if (n == region.min_length) return Length::Possible;
  if (n < region.min_length) return Length::TooShort;
  if (n > region.max_length) return Length::TooLong;
  return ((region.lengths >> n) & 1) ? Length::Possible : Length::Invalid;
}

// Whether parsing would change the national number by removing (and
// transforming) a national prefix. Parsing strips a prefix that the region's
// prefix pattern matches at the start, unless the number fits the general
// pattern and would no longer fit it, and keeps the result only when its
// length is possible for the region.
bool parsing_changes_national_number(Matcher& matcher, const PhoneRegion& region, const char* nsn, int n) {
  if (region.prefix_program < 0) return false;
  // Most numbers begin with a digit that no national prefix begins with.
  if (((region.prefix_first >> (nsn[0] - '0')) & 1) == 0) return false;
  int captures[kSlots];
  int end = matcher.run(kPhoneProgram + region.prefix_program, nsn, n, false, captures);
  if (end < 0) return false;
  bool fits_before = full_match(matcher, region.general_program, nsn, n);

  char result[2 * kMaxInput];
  int length = 0;
  int last = region.prefix_groups;
  bool transform = region.transform >= 0 && captures[2 * last] >= 0 && captures[2 * last + 1] >= 0;
  if (transform) {
    for (const char* t = kPhoneTransforms[region.transform]; *t != '\0'; ++t) {
      if (*t >= 1 && *t <= 9) {
        int group = *t;
        if (group <= kPhoneMaxGroups && captures[2 * group] >= 0 && captures[2 * group + 1] >= 0) {
          for (int k = captures[2 * group]; k < captures[2 * group + 1]; ++k) result[length++] = nsn[k];
        }
      } else {
        result[length++] = *t;
      }
    }
  }
  for (int k = end; k < n; ++k) result[length++] = nsn[k];

  if (fits_before && !full_match(matcher, region.general_program, result, length)) return false;
  Length verdict = test_length(region, length);
  if (verdict == Length::TooShort || verdict == Length::LocalOnly || verdict == Length::Invalid) return false;
  return !(length == n && memcmp(result, nsn, static_cast<size_t>(n)) == 0);
}

}  // namespace

struct PhoneMatcher::State {
  Matcher matcher;
};

PhoneMatcher::~PhoneMatcher() {
  if (state_ != nullptr) {
    state_->~State();
    free(state_);
  }
}

PhoneMatcher::State& PhoneMatcher::state() {
  if (state_ == nullptr) state_ = new (checked_realloc(nullptr, sizeof(State))) State();
  return *state_;
}

bool check_phone_nr_e164(const char* s, size_t n, PhoneMatcher& phone_matcher) {
  // E.164 text is "+", the country calling code (1 to 3 digits, not starting
  // with 0) and the national number (2 to 17 digits); the formatted number
  // holds nothing else, so no other text can equal it.
  if (n < 4 || n > 21 || s[0] != '+' || s[1] == '0') return false;
  if (n >= 9) {
    // Eight bytes at a time: [1, 9), [9, 17) when there, and the last eight
    // (overlapping) cover the 8 to 20 digits.
    bool digits = all_digits(s + 1) && all_digits(s + n - 8) && (n < 17 || all_digits(s + 9));
    if (!digits) return false;
  } else {
    for (size_t k = 1; k < n; ++k) {
      if (static_cast<unsigned char>(s[k] - '0') > 9) return false;
    }
  }
  const char* digits = s + 1;
  int count = static_cast<int>(n - 1);
  int code = 0;
  for (int length = 1; length <= 3 && length <= count; ++length) {
    code = code * 10 + (digits[length - 1] - '0');
    int region = kCodeIndex.region[code];
    if (region < 0) continue;
    const char* nsn = digits + length;
    int nsn_length = count - length;
    if (nsn_length < 2 || nsn_length > 17) return false;
    return !parsing_changes_national_number(phone_matcher.state().matcher, kPhoneRegions[region], nsn, nsn_length);
  }
  return false;
}

}  // namespace tzr::validator
