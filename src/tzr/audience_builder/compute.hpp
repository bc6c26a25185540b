#pragma once
// The compute records of audience builder rooms of compute v0 to v4. All
// seven versions share the 17-key table; each keeps its own name in reader
// errors ("struct AbMediaComputeV6 with 17 elements"). The records of v5 and
// v6 are declared in their version folders, with their creation forms. Those
// of v3 and v4 read a stored null rate limit as its default; the others
// refuse it.

#include "tzr/media/compute_record.hpp"

namespace tzr::audience_builder::v0 {
using AbMediaComputeV0 = media::ComputeRecord<"AbMediaComputeV0">;
}
namespace tzr::audience_builder::v1 {
using AbMediaComputeV1 = media::ComputeRecord<"AbMediaComputeV1">;
}
namespace tzr::audience_builder::v2 {
using AbMediaComputeV2 = media::ComputeRecord<"AbMediaComputeV2">;
}
namespace tzr::audience_builder::v3 {
using AbMediaComputeV3 = media::ComputeRecordNullLimitsDefault<"AbMediaComputeV3">;
}
namespace tzr::audience_builder::v4 {
using AbMediaComputeV4 = media::ComputeRecordNullLimitsDefault<"AbMediaComputeV4">;
}
