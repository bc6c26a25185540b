// Phone numbers in E.164 form, judged with the libphonenumber metadata
// release 8.13.9: the value must parse as an international number (no default
// region) and format back to E.164 as exactly the same text.
#pragma once

#include "common.hpp"

namespace tzr::validator {

bool check_phone_nr_e164(const char* s, size_t n);

}  // namespace tzr::validator
