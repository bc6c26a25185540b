#pragma once
// Data science rooms and commits of version v5, over the V2 node model.
//
// Every V2 kind is a V6 kind with the same record, and v5 lowers each of
// them exactly as the V6 node compiler does (validation generation v3, a
// dependant reads a table's validated data and waits for its check, the data
// owner of a table gets its check and report). So a v5 room compiles as the
// same room over the V6 model: the nodes and commit kinds are carried over
// once (the step into v6 uses the same conversion) and the v6 compiles run.
// Only the commit compile context stays v5's own.

#include <vector>

#include "tzr/data_science/shared/history.hpp"
#include "tzr/data_science/v4/data_room.hpp"
#include "tzr/data_science/v5/records.hpp"
#include "tzr/data_science/v6/data_room.hpp"

namespace tzr::data_science::v5 {

namespace ds = data_science::shared;

// A v5 commit with its node carried over to the V6 model. It also tells the
// v5 context apart from the v6 one.
using CompiledCommitV5 =
    ds::BasicDataScienceCommit<"DataScienceCommitV5", v6::DataScienceCommitKindV6>;
using CommitCompileContextV5 = ds::HistoryContext<CompiledCommitV5, v6::NodeV6>;

// v5 as the front serves it (versions.hpp).
struct Version {
  using Room = DataScienceDataRoomV5;
  using Commit = DataScienceCommitV5;
  using Context = CommitCompileContextV5;

  using RoomCompilation = ds::PinnedRoomCompilation<CompiledCommitV5, v6::NodeV6, proto::Bytes>;
  using CommitCompilation = ds::PinnedCommitCompilation<CompiledCommitV5, v6::NodeV6, proto::Bytes>;

  static RoomCompilation compile(const Room& room);
  static RoomCompilation compile(Room&& room);
  static CommitCompilation compile(const Commit& commit, Context context);
  // Throw VerificationError.
  static void verify(const Room& room, const proto::data_room::DataRoom& data_room,
                     const std::vector<proto::data_room::ConfigurationCommit>& commits);
  static void verify(const Commit& commit, const proto::data_room::ConfigurationCommit& supplied,
                     Context context);

  // Every value carries over; "enableAllowEmptyFilesInValidation" starts off.
  // Never fails.
  static DataScienceDataRoomV5 upgrade(v4::DataScienceDataRoomV4 room);
};

}  // namespace tzr::data_science::v5
