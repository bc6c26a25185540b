#pragma once
// What the front needs of one version: its room, commit and commit compile
// context types, their compiles and verifies, and the step from the version
// before it. Versions whose commits are chained by history pins get the
// compiles from PinnedVersion and add only their upgrade step.

#include <utility>
#include <vector>

#include "tzr/data_science/shared/history.hpp"

namespace tzr::data_science::shared {

template <class Model, class RoomT, class CommitT>
struct PinnedVersion {
  using Room = RoomT;
  using Commit = CommitT;
  using Context = HistoryContext<CommitT, typename Model::Node>;

  static auto compile(const Room& room) { return compile_pinned_room<Model, Commit>(room); }
  static auto compile(Room&& room) { return compile_pinned_room<Model, Commit>(std::move(room)); }
  static auto compile(const Commit& commit, Context context) {
    return compile_pinned_commit<Model>(commit, std::move(context));
  }
  static void verify(const Room& room, const proto::data_room::DataRoom& data_room,
                     const std::vector<proto::data_room::ConfigurationCommit>& commits) {
    verify_pinned_room<Model, Commit>(room, data_room, commits);
  }
  static void verify(const Commit& commit, const proto::data_room::ConfigurationCommit& supplied,
                     Context context) {
    verify_pinned_commit<Model>(commit, supplied, std::move(context));
  }
};

}  // namespace tzr::data_science::shared
