#pragma once
// A new media insights room of compute version v5 from its creation
// parameters: its feature list, its consumer requirements and its v5 compute
// record, all fixed here.

#include "tzr/media/versions.hpp"
#include "tzr/media_insights/compatibility.hpp"
#include "tzr/media_insights/v5/records.hpp"

namespace tzr::media_insights::v5 {

// Throws the CompileError of a matching-id flag that cannot be built.
media::CreatedRoom<MediaInsightsComputeV5> create_wrapper(CreateMediaInsightsV5 create);

}  // namespace tzr::media_insights::v5
