#pragma once
// Data science rooms and commits of version v0. Commits trust their context:
// neither the history pin nor the room id is checked against the room.

#include <utility>
#include <variant>
#include <vector>

#include "tzr/data_science/shared/commit_record.hpp"
#include "tzr/data_science/shared/configuration.hpp"
#include "tzr/data_science/shared/records.hpp"

namespace tzr::data_science::v0 {

using shared::DataScienceDataRoomConfiguration;
using DataScienceCommitV0 = shared::BasicDataScienceCommit<"DataScienceCommitV0">;

struct CommitCompileContextV0 {
  std::vector<shared::Participant> participants;
  shared::NodeMap nodes;
  shared::WorkerProtocols enclave_specifications;
  bool enable_development = false;
  bool is_interactive = false;
};

struct InteractiveDataScienceDataRoomV0 {
  DataScienceDataRoomConfiguration initial_configuration;
  std::vector<DataScienceCommitV0> commits;

  static constexpr auto json_schema() {
    using S = InteractiveDataScienceDataRoomV0;
    return json::record("InteractiveDataScienceDataRoomV0",
                        json::field("initialConfiguration", &S::initial_configuration),
                        json::field("commits", &S::commits));
  }
};

using DataScienceDataRoomV0 =
    shared::BasicDataRoom<"DataScienceDataRoomV0", DataScienceDataRoomConfiguration,
                          InteractiveDataScienceDataRoomV0>;

// Commits as encode_configuration_commit writes them (verification compiles
// them as values).
struct RoomCompilation {
  proto::data_room::DataRoom data_room;
  std::vector<proto::Bytes> commits;
  CommitCompileContextV0 context;
};
struct CommitCompilation {
  proto::Bytes commit;
  CommitCompileContextV0 context;
};

RoomCompilation compile(const DataScienceDataRoomV0& room);
CommitCompilation compile(const DataScienceCommitV0& commit, CommitCompileContextV0 context);

// Throw VerificationError.
void verify(const DataScienceDataRoomV0& room, const proto::data_room::DataRoom& data_room,
            const std::vector<proto::data_room::ConfigurationCommit>& commits);
void verify(const DataScienceCommitV0& commit, const proto::data_room::ConfigurationCommit& supplied,
            CommitCompileContextV0 context);

// v0 as the front serves it (versions.hpp).
struct Version {
  using Room = DataScienceDataRoomV0;
  using Commit = DataScienceCommitV0;
  using Context = CommitCompileContextV0;
  static RoomCompilation compile(const Room& room) { return v0::compile(room); }
  static CommitCompilation compile(const Commit& commit, Context context) {
    return v0::compile(commit, std::move(context));
  }
  static void verify(const Room& room, const proto::data_room::DataRoom& data_room,
                     const std::vector<proto::data_room::ConfigurationCommit>& commits) {
    v0::verify(room, data_room, commits);
  }
  static void verify(const Commit& commit, const proto::data_room::ConfigurationCommit& supplied,
                     Context context) {
    v0::verify(commit, supplied, std::move(context));
  }
};

}  // namespace tzr::data_science::v0
