// From a stored v5 compute record to the platform's room: the node graph,
// then the member checks, then one user permission element per member.

#include <string>
#include <vector>

#include "tzr/media/participants.hpp"
#include "tzr/media_insights/v5/compiler.hpp"

namespace tzr::media_insights::v5 {

namespace dr = proto::data_room;

dr::DataRoom compile(const MediaInsightsComputeV5& compute, std::vector<std::string> features,
                     compatibility::ConsumerRequirements consumes) {
  MediaInsightsCompilerV5 compiler(compute, features, consumes);
  compiler.add_compute_nodes();
  return media::room_with_participants(media::members_of(compute), compiler);
}

}  // namespace tzr::media_insights::v5
