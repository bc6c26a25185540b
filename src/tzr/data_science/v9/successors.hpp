#pragma once
// The versions after v9 over its node model, v10 to v13. Their documents are
// v9's template under each version's names, and the step into each of them
// changes nothing but the version: every field moves into the next version's
// types as it is.

#include <utility>
#include <variant>

#include "tzr/data_science/shared/upgrade.hpp"
#include "tzr/data_science/shared/version.hpp"
#include "tzr/data_science/v9/data_room.hpp"
#include "tzr/data_science/v9/records.hpp"

namespace tzr::data_science::v9 {

// A room of one of these versions as the room of the next: its configuration
// (or initial configuration), its commits in order and its automerge switch.
template <class NextRoom, class Room>
NextRoom renamed_room(Room room) {
  using Alternatives = decltype(NextRoom::value);
  using NextConfiguration = std::variant_alternative_t<0, Alternatives>;
  using NextCommit =
      typename decltype(std::variant_alternative_t<1, Alternatives>::commits)::value_type;
  namespace ds = data_science::shared;
  return ds::upgrade_room<NextRoom>(
      std::move(room),
      [](auto configuration) {
        return ds::carry_configuration<NextConfiguration>(std::move(configuration), ds::unchanged);
      },
      [](auto commit) { return ds::upgrade_commit<NextCommit>(std::move(commit), ds::unchanged); });
}

// A version after v9, its documents named by `Suffix`: the compiles of its
// node compiler over them, and the step from the version before it. Never
// fails.
template <FixedName Suffix, auto compile_node, class Previous>
struct SuccessorVersion
    : data_science::shared::PinnedVersion<NodeModelOver<compile_node>,
                                          typename SuccessorDocuments<Suffix>::Room,
                                          typename SuccessorDocuments<Suffix>::Commit> {
  using Room = typename SuccessorDocuments<Suffix>::Room;
  static Room upgrade(typename Previous::Room room) { return renamed_room<Room>(std::move(room)); }
};

}  // namespace tzr::data_science::v9
