#pragma once
// What each data lab version compiles differently, one profile per compute
// version (the table is in profiles.cpp).

#include "tzr/data_lab/shared/compiler.hpp"

namespace tzr::data_lab::profiles {

extern const shared::Profile kV0;
extern const shared::Profile kV1;
extern const shared::Profile kV2;
extern const shared::Profile kV3;
extern const shared::Profile kV4;
extern const shared::Profile kV5;
extern const shared::Profile kV6;
extern const shared::Profile kV7;
extern const shared::Profile kV8;
extern const shared::Profile kV9;
extern const shared::Profile kV10;

}  // namespace tzr::data_lab::profiles
