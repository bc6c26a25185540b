#pragma once
// Media insights compute versions, v0 first; what an entry is and what is
// derived from the list: media/versions.hpp.

#include "tzr/media/versions.hpp"
#include "tzr/media_insights/v0/version.hpp"
#include "tzr/media_insights/v1/version.hpp"
#include "tzr/media_insights/v2/version.hpp"
#include "tzr/media_insights/v3/version.hpp"
#include "tzr/media_insights/v4/version.hpp"
#include "tzr/media_insights/v5/version.hpp"

namespace tzr::media_insights {

// clang-format off
using ComputeVersions = media::VersionList<"media insights", "compute version",
    v0::Version,
    v1::Version,
    v2::Version,
    v3::Version,
    v4::Version,
    v5::Version>;
// clang-format on

}  // namespace tzr::media_insights
