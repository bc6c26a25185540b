/*
 * Defines v1's room and commit documents and forwards their compiles and verifies to the
 * history-pin templates, with shared::NodeModel as the node model. A room compile starts a chain,
 * and the commit overload extends it from the context it is given.
 */
#pragma once
// Data science rooms and commits of version v1: commits are chained by
// history pins (see shared/history.hpp), over the v0/v1 node model.

#include <variant>
#include <vector>

#include "tzr/data_science/shared/commit_record.hpp"
#include "tzr/data_science/shared/history.hpp"
#include "tzr/data_science/shared/node_compiler.hpp"

namespace tzr::data_science::v1 {

using shared::DataScienceDataRoomConfiguration;
using DataScienceCommitV1 = shared::BasicDataScienceCommit<"DataScienceCommitV1">;
using CommitCompileContextV1 = shared::HistoryContext<DataScienceCommitV1, shared::Node>;

// The order of commits matters, as each one extends the history left by those before it.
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

  // The tags are the same as v0's, so they do not tell the two versions apart.
  static constexpr auto json_schema() {
    return json::tagged("DataScienceDataRoomV1", &DataScienceDataRoomV1::value,
                        json::newtype<DataScienceDataRoomConfiguration>("static"),
                        json::newtype<InteractiveDataScienceDataRoomV1>("interactive"));
  }
};

// The commit type is spelled out because it cannot be deduced from the room argument.
inline auto compile(const DataScienceDataRoomV1& room) {
  return shared::compile_pinned_room<shared::NodeModel, DataScienceCommitV1>(room);
}
// Consumes the room, so the caller must not rely on its contents afterwards. The std::move is
// needed because a named rvalue reference is itself an lvalue and would be passed on as one.
inline auto compile(DataScienceDataRoomV1&& room) {
  return shared::compile_pinned_room<shared::NodeModel, DataScienceCommitV1>(std::move(room));
}
// Only the model is named here, as the commit type follows from the argument.
inline auto compile(const DataScienceCommitV1& commit, CommitCompileContextV1 context) {
  return shared::compile_pinned_commit<shared::NodeModel>(commit, std::move(context));
}
inline void verify(const DataScienceDataRoomV1& room, const proto::data_room::DataRoom& data_room,
                   const std::vector<proto::data_room::ConfigurationCommit>& commits) {
  shared::verify_pinned_room<shared::NodeModel, DataScienceCommitV1>(room, data_room, commits);
}
// The context is taken by value and nothing is returned, so a caller who wants to go on after this
// commit needs the context from compile.
inline void verify(const DataScienceCommitV1& commit,
                   const proto::data_room::ConfigurationCommit& supplied,
                   CommitCompileContextV1 context) {
  shared::verify_pinned_commit<shared::NodeModel>(commit, supplied, std::move(context));
}

}  // namespace tzr::data_science::v1
