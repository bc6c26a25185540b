#pragma once
// What the front needs of one version: its room, commit and commit compile
// context types, their compiles and verifies, and the step from the version
// before it. Versions whose commits are chained by history pins get the
// compiles from PinnedVersion and add only their upgrade step.
//
// PinnedVersion only declares its compiles and verifies: each version's own
// unit (vN/version.cpp) instantiates them from version_definitions.hpp, so
// that no unit compiles the node models of every version.

#include <vector>

#include "tzr/data_science/shared/history.hpp"

namespace tzr::data_science::shared {

template <class Model, class RoomT, class CommitT>
struct PinnedVersion {
  using NodeModel = Model;
  using Room = RoomT;
  using Commit = CommitT;
  using Context = HistoryContext<CommitT, typename Model::Node>;
  using RoomCompilation =
      PinnedRoomCompilation<CommitT, typename Model::Node, proto::Bytes, proto::EncodedBytes>;
  using CommitCompilation = PinnedCommitCompilation<CommitT, typename Model::Node, proto::Bytes>;

  static RoomCompilation compile(const Room& room);
  // Consumes the room: its nodes and participants move into the context.
  static RoomCompilation compile(Room&& room);
  static CommitCompilation compile(const Commit& commit, Context context);
  static void verify(const Room& room, const proto::data_room::DataRoom& data_room,
                     const std::vector<proto::data_room::ConfigurationCommit>& commits);
  static void verify(const Commit& commit, const proto::data_room::ConfigurationCommit& supplied,
                     Context context);
};

}  // namespace tzr::data_science::shared
