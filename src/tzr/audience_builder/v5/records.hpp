#pragma once
// Audience builder v5 keeps the v6 formats under its own record names.

#include "tzr/audience_builder/v6/records.hpp"

namespace tzr::audience_builder::v5 {

using CreateAbMediaV5 = v6::CreateAbMedia<"CreateAbMediaV5">;
using AbMediaComputeV5 = media::ComputeRecord<"AbMediaComputeV5">;

}  // namespace tzr::audience_builder::v5
