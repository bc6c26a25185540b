/*
 * Compiles and verifies v5 rooms and commits by first rebuilding them over the V6 node model, then
 * running the shared pinned compile or verify with the v6 node compiler. The over_v6 overloads do
 * the rebuilding: the room overload hands the configuration and commits to the other two. They
 * consume their argument, so entry points that receive a const reference copy it first.
 */
#include <utility>

#include "tzr/data_science/shared/upgrade.hpp"
#include "tzr/data_science/v5/data_room.hpp"

namespace tzr::data_science::v5 {

namespace {

// The room as the V6 model holds it; the names are v5's, the flags those of
// the v5 room (they reach no compile step but "enableDevelopment").
using ConfigurationOverV6 = v6::BasicDataRoomConfigurationV6<"DataScienceDataRoomConfigurationV5">;
using InteractiveOverV6 = ds::BasicInteractiveDataRoom<"InteractiveDataScienceDataRoomV5",
                                                       ConfigurationOverV6, CompiledCommitV5>;
using RoomOverV6 =
    ds::BasicDataRoom<"DataScienceDataRoomV5", ConfigurationOverV6, InteractiveOverV6>;

ConfigurationOverV6 over_v6(DataScienceDataRoomConfigurationV5 configuration) {
  return v6::carry_over<ConfigurationOverV6>(std::move(configuration));
}

// Only the commit's kind needs a conversion, v6::upgrade; the rest is left to the shared commit
// upgrade.
CompiledCommitV5 over_v6(DataScienceCommitV5 commit) {
  return ds::upgrade_commit<CompiledCommitV5>(
      std::move(commit), [](DataScienceCommitKindV2 kind) { return v6::upgrade(std::move(kind)); });
}

RoomOverV6 over_v6(DataScienceDataRoomV5 room) {
  return ds::upgrade_room<RoomOverV6>(
      std::move(room),
      [](DataScienceDataRoomConfigurationV5 configuration) {
        return over_v6(std::move(configuration));
      },
      [](DataScienceCommitV5 commit) { return over_v6(std::move(commit)); });
}

}  // namespace

// The explicit copy makes a temporary, which selects the rvalue overload below; passing `room`
// itself would call this function again without end.
Version::RoomCompilation Version::compile(const Room& room) { return compile(Room(room)); }

Version::RoomCompilation Version::compile(Room&& room) {
  return ds::compile_pinned_room<v6::NodeModelV6, CompiledCommitV5>(over_v6(std::move(room)));
}

Version::CommitCompilation Version::compile(const Commit& commit, Context context) {
  return ds::compile_pinned_commit<v6::NodeModelV6>(over_v6(Commit(commit)), std::move(context));
}

void Version::verify(const Room& room, const proto::data_room::DataRoom& data_room,
                     const std::vector<proto::data_room::ConfigurationCommit>& commits) {
  ds::verify_pinned_room<v6::NodeModelV6, CompiledCommitV5>(over_v6(Room(room)), data_room,
                                                            commits);
}

void Version::verify(const Commit& commit, const proto::data_room::ConfigurationCommit& supplied,
                     Context context) {
  ds::verify_pinned_commit<v6::NodeModelV6>(over_v6(Commit(commit)), supplied, std::move(context));
}

}  // namespace tzr::data_science::v5
