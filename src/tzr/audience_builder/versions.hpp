#pragma once
// The audience builder compute versions in order. Each is served (its
// folder's `Version`) or marked NotServed; docs/adding_a_media_version.md
// says how a marked one becomes served.

#include "tzr/audience_builder/compute.hpp"
#include "tzr/audience_builder/v5/version.hpp"
#include "tzr/audience_builder/v6/version.hpp"
#include "tzr/media/versions.hpp"

namespace tzr::audience_builder {

// clang-format off
using ComputeVersions = media::VersionList<"audience builder", "compute version",
    media::NotServed<v0::AbMediaComputeV0>,
    media::NotServed<v1::AbMediaComputeV1>,
    media::NotServed<v2::AbMediaComputeV2>,
    media::NotServed<v3::AbMediaComputeV3>,
    media::NotServed<v4::AbMediaComputeV4>,
    v5::Version,
    v6::Version>;
// clang-format on

}  // namespace tzr::audience_builder
