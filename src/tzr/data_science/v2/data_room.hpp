#pragma once
// Data science rooms and commits of version v2, over the V2 node model, and
// the upgrade of v1 rooms into them.

#include <vector>

#include "tzr/data_science/shared/history.hpp"
#include "tzr/data_science/v1/data_room.hpp"
#include "tzr/data_science/v2/node_compiler.hpp"

namespace tzr::data_science::v2 {

using CommitCompileContextV2 = shared::HistoryContext<DataScienceCommitV2, NodeV2>;

inline auto compile(const DataScienceDataRoomV2& room) {
  return shared::compile_pinned_room<NodeModelV2, DataScienceCommitV2>(room);
}
inline auto compile(DataScienceDataRoomV2&& room) {
  return shared::compile_pinned_room<NodeModelV2, DataScienceCommitV2>(std::move(room));
}
inline auto compile(const DataScienceCommitV2& commit, CommitCompileContextV2 context) {
  return shared::compile_pinned_commit<NodeModelV2>(commit, std::move(context));
}
inline void verify(const DataScienceDataRoomV2& room, const proto::data_room::DataRoom& data_room,
                   const std::vector<proto::data_room::ConfigurationCommit>& commits) {
  shared::verify_pinned_room<NodeModelV2, DataScienceCommitV2>(room, data_room, commits);
}
inline void verify(const DataScienceCommitV2& commit,
                   const proto::data_room::ConfigurationCommit& supplied,
                   CommitCompileContextV2 context) {
  shared::verify_pinned_commit<NodeModelV2>(commit, supplied, std::move(context));
}

// The step from v1: table leaves gain placeholder validations, the four new
// flags start off. Never fails.
NodeV2 upgrade(shared::Node node);
DataScienceCommitV2 upgrade(v1::DataScienceCommitV1 commit);
DataScienceDataRoomV2 upgrade(v1::DataScienceDataRoomV1 room);

}  // namespace tzr::data_science::v2
