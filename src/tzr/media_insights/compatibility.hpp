#pragma once
// The consumer requirements of media insights rooms: the shared media
// definition, under the names the media insights modules use.

#include "tzr/media/consumer_requirements.hpp"

namespace tzr::media_insights::compatibility {
using media::ConsumerRequirements;
using media::RequirementFlag;
using media::RequirementOp;
}  // namespace tzr::media_insights::compatibility
