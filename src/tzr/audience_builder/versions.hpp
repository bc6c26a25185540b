#pragma once
// The audience builder compute versions in order. Each is served (its
// folder's `Version`), created but not compiled yet (NotCompiled) or marked
// NotServed; docs/adding_a_media_version.md says how a marked one becomes
// served.

#include "tzr/audience_builder/compute.hpp"
#include "tzr/audience_builder/v0/version.hpp"
#include "tzr/audience_builder/v1/version.hpp"
#include "tzr/audience_builder/v2/version.hpp"
#include "tzr/audience_builder/v3/version.hpp"
#include "tzr/audience_builder/v4/version.hpp"
#include "tzr/audience_builder/v5/version.hpp"
#include "tzr/audience_builder/v6/version.hpp"
#include "tzr/media/versions.hpp"

namespace tzr::audience_builder {

// clang-format off
using ComputeVersions = media::VersionList<"audience builder", "compute version",
    v0::Version,
    v1::Version,
    v2::Version,
    v3::Version,
    v4::Version,
    v5::Version,
    v6::Version>;
// clang-format on

}  // namespace tzr::audience_builder
