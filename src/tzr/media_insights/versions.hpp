#pragma once
// The compute versions of media insights rooms in order from v0, each served
// by this build or marked (media/versions.hpp says what an entry is). The
// front's create, compile and upgrade read this one list. Serving a version
// is adding its folder with its `Version` and naming it in its place here.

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
