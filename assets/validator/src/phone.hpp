// Phone numbers in E.164 form, judged with the libphonenumber metadata
// release 8.13.9: the value must parse as an international number (no default
// region) and format back to E.164 as exactly the same text.
#pragma once

#include "common.hpp"

namespace tzr::validator {

// What checking phone numbers keeps between calls (the pattern matcher's
// working memory). Each thread needs its own.
class PhoneMatcher {
 public:
  PhoneMatcher() = default;
  ~PhoneMatcher();
  PhoneMatcher(const PhoneMatcher&) = delete;
  PhoneMatcher& operator=(const PhoneMatcher&) = delete;

  struct State;
  State& state();

 private:
  State* state_ = nullptr;
};

bool check_phone_nr_e164(const char* s, size_t n, PhoneMatcher& matcher);

}  // namespace tzr::validator
