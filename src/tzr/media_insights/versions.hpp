#pragma once
// Media insights compute versions, v0 first; what an entry is and what is
// derived from the list: media/versions.hpp.

#include "tzr/media/versions.hpp"
#include "tzr/media_insights/compute.hpp"
#include "tzr/media_insights/v5/version.hpp"

namespace tzr::media_insights {

// clang-format off
using ComputeVersions = media::VersionList<"media insights", "compute version",
    media::NotServed<v0::MediaInsightsComputeV0>,
    media::NotServed<v1::MediaInsightsComputeV1>,
    media::NotServed<v2::MediaInsightsComputeV2>,
    media::NotServed<v3::MediaInsightsComputeV3>,
    media::NotServed<v4::MediaInsightsComputeV4>,
    v5::Version>;
// clang-format on

}  // namespace tzr::media_insights
