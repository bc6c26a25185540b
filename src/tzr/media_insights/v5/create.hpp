#pragma once
// A new media insights room document from v5 creation parameters: its feature
// list, its consumer requirements and its v5 compute record, all fixed here.

#include "tzr/media_insights/data_room.hpp"
#include "tzr/media_insights/v5/records.hpp"

namespace tzr::media_insights::v5 {

// Throws the CompileError of a matching-id flag that cannot be built.
data_room::MediaInsightsDcr create_wrapper(CreateMediaInsightsV5 create);

}  // namespace tzr::media_insights::v5
