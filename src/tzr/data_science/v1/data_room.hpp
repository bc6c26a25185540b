#pragma once
// Data science rooms and commits of version v1: commits are chained by
// history pins, SHA-256 digests over the room id and every compiled commit.

#include <array>
#include <map>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "tzr/data_science/shared/commit_record.hpp"
#include "tzr/data_science/shared/configuration.hpp"

namespace tzr::data_science::v1 {

using shared::DataScienceDataRoomConfiguration;
using DataScienceCommitV1 = shared::BasicDataScienceCommit<"DataScienceCommitV1">;
using HistoryPin = std::array<std::uint8_t, 32>;
using ParticipantsByUser = std::map<std::string, shared::Participant>;

// SHA-256(room id || SHA-256(E1) || ... || SHA-256(Ek)) over the commits'
// encodings without length prefix.
HistoryPin generate_history_pin(std::span<const std::uint8_t> room_id,
                                std::span<const proto::data_room::ConfigurationCommit* const> commits);

struct CompiledCommitV1 {
  DataScienceCommitV1 commit;
  proto::data_room::ConfigurationCommit configuration_commit;
  ParticipantsByUser participants;  // as they stood after this commit
  HistoryPin history_pin;
};

struct CommitCompileContextV1 {
  std::vector<shared::Participant> participants;
  std::vector<CompiledCommitV1> commits;
  shared::NodeMap nodes;
  shared::WorkerProtocols enclave_specifications;
  ParticipantsByUser initial_participants;
  bool enable_development = false;
  bool interactive = false;

  // The pin of the empty history, then the pin after each compiled commit.
  std::vector<HistoryPin> all_pins(std::span<const std::uint8_t> room_id) const;
  // The participant `user` as it stood at `pin`; none when it was no
  // participant then. A pin of no known history is a CompileError.
  std::optional<shared::Participant> participant_at_history_pin(
      std::span<const std::uint8_t> room_id, std::span<const std::uint8_t> pin,
      const std::string& user) const;
};

ParticipantsByUser by_user(const std::vector<shared::Participant>& participants);

struct InteractiveDataScienceDataRoomV1 {
  DataScienceDataRoomConfiguration initial_configuration;
  std::vector<DataScienceCommitV1> commits;
  bool enable_automerge_feature = false;

  static constexpr auto json_schema() {
    using S = InteractiveDataScienceDataRoomV1;
    return json::record("InteractiveDataScienceDataRoomV1",
                        json::field("initialConfiguration", &S::initial_configuration),
                        json::field("commits", &S::commits),
                        json::field("enableAutomergeFeature", &S::enable_automerge_feature));
  }
};

struct DataScienceDataRoomV1 {
  std::variant<DataScienceDataRoomConfiguration, InteractiveDataScienceDataRoomV1> value;

  static constexpr auto json_schema() {
    return json::tagged("DataScienceDataRoomV1", &DataScienceDataRoomV1::value,
                        json::newtype("static"), json::newtype("interactive"));
  }
};

struct RoomCompilation {
  proto::data_room::DataRoom data_room;
  std::vector<proto::data_room::ConfigurationCommit> commits;
  CommitCompileContextV1 context;
};
struct CommitCompilation {
  proto::data_room::ConfigurationCommit commit;
  CommitCompileContextV1 context;
};

RoomCompilation compile(const DataScienceDataRoomV1& room);
CommitCompilation compile(const DataScienceCommitV1& commit, CommitCompileContextV1 context);

void verify(const DataScienceDataRoomV1& room, const proto::data_room::DataRoom& data_room,
            const std::vector<proto::data_room::ConfigurationCommit>& commits);
void verify(const DataScienceCommitV1& commit, const proto::data_room::ConfigurationCommit& supplied,
            CommitCompileContextV1 context);

}  // namespace tzr::data_science::v1
