#pragma once
// Data science rooms and commits of version v1: commits are chained by
// history pins (see shared/history.hpp), over the v0/v1 node model.

#include <variant>
#include <vector>

#include "tzr/data_science/shared/commit_record.hpp"
#include "tzr/data_science/shared/history.hpp"
#include "tzr/data_science/v1/profile.hpp"

namespace tzr::data_science::v1 {

using shared::DataScienceDataRoomConfiguration;
using DataScienceCommitV1 = shared::BasicDataScienceCommit<"DataScienceCommitV1">;
using CommitCompileContextV1 = shared::HistoryContext<DataScienceCommitV1, shared::Node>;

using InteractiveDataScienceDataRoomV1 =
    shared::BasicInteractiveDataRoom<"InteractiveDataScienceDataRoomV1",
                                     DataScienceDataRoomConfiguration, DataScienceCommitV1>;

using DataScienceDataRoomV1 =
    shared::BasicDataRoom<"DataScienceDataRoomV1", DataScienceDataRoomConfiguration,
                          InteractiveDataScienceDataRoomV1>;

inline auto compile(const DataScienceDataRoomV1& room) {
  return shared::compile_pinned_room<NodeModelV1, DataScienceCommitV1>(room);
}
inline auto compile(DataScienceDataRoomV1&& room) {
  return shared::compile_pinned_room<NodeModelV1, DataScienceCommitV1>(std::move(room));
}
inline auto compile(const DataScienceCommitV1& commit, CommitCompileContextV1 context) {
  return shared::compile_pinned_commit<NodeModelV1>(commit, std::move(context));
}
inline void verify(const DataScienceDataRoomV1& room, const proto::data_room::DataRoom& data_room,
                   const std::vector<proto::data_room::ConfigurationCommit>& commits) {
  shared::verify_pinned_room<NodeModelV1, DataScienceCommitV1>(room, data_room, commits);
}
inline void verify(const DataScienceCommitV1& commit,
                   const proto::data_room::ConfigurationCommit& supplied,
                   CommitCompileContextV1 context) {
  shared::verify_pinned_commit<NodeModelV1>(commit, supplied, std::move(context));
}

}  // namespace tzr::data_science::v1
