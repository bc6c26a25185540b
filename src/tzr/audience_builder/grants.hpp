#pragma once
// What every audience builder graph grants alike: the role flags of a grant,
// and the grants of the computations over audiences (insights, lookalike
// audiences, the audience block, the model quality report), which every
// compute version hands out in the same groups and order.

#include <string>
#include <vector>

#include "tzr/media/compiler_state.hpp"
#include "tzr/proto/data_room/permission.hpp"

namespace tzr::audience_builder::grants {

// Role flags in the order of the role lists.
inline constexpr unsigned A = 1U << 0;  // advertiser
inline constexpr unsigned PUB = 1U << 1;
inline constexpr unsigned O = 1U << 2;  // observer
inline constexpr unsigned G = 1U << 3;  // agency
inline constexpr unsigned D = 1U << 4;  // data partner
inline constexpr unsigned M = 1U << 5;  // model-quality user
// Every participant of the room; the model-quality user is none.
inline constexpr unsigned MEMBERS = A | PUB | O | G | D;

using Group = std::vector<media::PermissionEntry>;

media::PermissionEntry grant(proto::data_room::Permission permission, unsigned roles);

template <class Kind>
proto::data_room::Permission room_wide() {
  return proto::data_room::Permission{Kind{}};
}

// Run and read of one computation, for the same roles.
void run_and_read(Group& group, const std::string& id, unsigned roles);

// Run and read of every recorded container's log and timer report, for
// every member, in one group.
void add_debug_companion_grants(media::CompilerState& state);

// The groups after the room's own, each when the room's features switch its
// computations on.
void add_audience_grants(media::CompilerState& state);

}  // namespace tzr::audience_builder::grants
