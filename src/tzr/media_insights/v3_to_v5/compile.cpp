// From a stored compute record of v3, v4 or v5 to the platform's room: the node graph,
// then the member checks, then one user permission element per member.

#include <string>
#include <vector>

#include "tzr/media/participants.hpp"
#include "tzr/media/room_output.hpp"
#include "tzr/media_insights/v3_to_v5/compiler.hpp"

namespace tzr::media_insights::v3_to_v5 {

namespace dr = proto::data_room;

dr::DataRoom compile(const Record& compute, std::vector<std::string> features,
                     compatibility::ConsumerRequirements consumes, const Profile& profile) {
  MediaInsightsCompiler compiler(compute, features, consumes, profile);
  compiler.add_compute_nodes();
  return media::room_with_participants(media::members_of(compute), compiler);
}

proto::EncodedBytes compile_encoded(const Record& compute, const std::vector<std::string>& features,
                                    const compatibility::ConsumerRequirements& consumes,
                                    const Profile& profile) {
  const media::RoomMembers members = media::members_of(compute);
  return media::write_room(media::room_head(members), [&](dr::DataRoomWriter& writer) {
    MediaInsightsCompiler compiler(compute, features, consumes, profile);
    compiler.writer = &writer;
    compiler.add_compute_nodes();
    media::write_participants(members, compiler);
  });
}

}  // namespace tzr::media_insights::v3_to_v5
