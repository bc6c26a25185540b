/*
 * Holds v0's document types with their JSON shape, the compile context, and the compile and verify
 * entry points. Compiling a room returns the context its last commit left. That context can be
 * passed to the commit overload, which returns the next one in turn.
 */
#pragma once
// Data science rooms and commits of version v0. Commits trust their context:
// neither the history pin nor the room id is checked against the room.

#include <utility>
#include <variant>
#include <vector>

#include "tzr/data_science/shared/commit_record.hpp"
#include "tzr/data_science/shared/configuration.hpp"

namespace tzr::data_science::v0 {

using shared::DataScienceDataRoomConfiguration;
using DataScienceCommitV0 = shared::BasicDataScienceCommit<"DataScienceCommitV0">;

// Keeps the accumulated effect of earlier commits on participants and nodes, but no record of the
// commits themselves.
struct CommitCompileContextV0 {
  std::vector<shared::Participant> participants;
  shared::NodeMap nodes;
  shared::WorkerProtocols enclave_specifications;
  // This flag and the next choose the basic permissions of every analyst a commit names, so they
  // must keep the room's values.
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

struct DataScienceDataRoomV0 {
  std::variant<DataScienceDataRoomConfiguration, InteractiveDataScienceDataRoomV0> value;

  // The tags "static" and "interactive" are part of the document format.
  static constexpr auto json_schema() {
    return json::tagged("DataScienceDataRoomV0", &DataScienceDataRoomV0::value,
                        json::newtype<DataScienceDataRoomConfiguration>("static"),
                        json::newtype<InteractiveDataScienceDataRoomV0>("interactive"));
  }
};

// For a static room, commits is empty and the context is that of its configuration.
struct RoomCompilation {
  proto::data_room::DataRoom data_room;
  std::vector<proto::data_room::ConfigurationCommit> commits;
  CommitCompileContextV0 context;
};
struct CommitCompilation {
  proto::data_room::ConfigurationCommit commit;
  CommitCompileContextV0 context;
};

RoomCompilation compile(const DataScienceDataRoomV0& room);
// Takes the context by value: move it in to continue the chain, or pass a copy to keep the earlier
// state.
CommitCompilation compile(const DataScienceCommitV0& commit, CommitCompileContextV0 context);

// Throw VerificationError.
void verify(const DataScienceDataRoomV0& room, const proto::data_room::DataRoom& data_room,
            const std::vector<proto::data_room::ConfigurationCommit>& commits);
void verify(const DataScienceCommitV0& commit, const proto::data_room::ConfigurationCommit& supplied,
            CommitCompileContextV0 context);

}  // namespace tzr::data_science::v0
