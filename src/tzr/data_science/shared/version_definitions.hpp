#pragma once
// The definitions of PinnedVersion's compiles and verifies (version.hpp):
// history.hpp's room and commit compiles over the version's node model.
// Included by the version units that instantiate them, nowhere else.

#include <utility>
#include <vector>

#include "tzr/data_science/shared/version.hpp"

namespace tzr::data_science::shared {

template <class Model, class RoomT, class CommitT>
auto PinnedVersion<Model, RoomT, CommitT>::compile(const Room& room) -> RoomCompilation {
  return compile_pinned_room<Model, Commit>(room);
}

template <class Model, class RoomT, class CommitT>
auto PinnedVersion<Model, RoomT, CommitT>::compile(Room&& room) -> RoomCompilation {
  return compile_pinned_room<Model, Commit>(std::move(room));
}

template <class Model, class RoomT, class CommitT>
auto PinnedVersion<Model, RoomT, CommitT>::compile(const Commit& commit, Context context)
    -> CommitCompilation {
  return compile_pinned_commit<Model>(commit, std::move(context));
}

template <class Model, class RoomT, class CommitT>
void PinnedVersion<Model, RoomT, CommitT>::verify(
    const Room& room, const proto::data_room::DataRoom& data_room,
    const std::vector<proto::data_room::ConfigurationCommit>& commits) {
  verify_pinned_room<Model, Commit>(room, data_room, commits);
}

template <class Model, class RoomT, class CommitT>
void PinnedVersion<Model, RoomT, CommitT>::verify(
    const Commit& commit, const proto::data_room::ConfigurationCommit& supplied, Context context) {
  verify_pinned_commit<Model>(commit, supplied, std::move(context));
}

}  // namespace tzr::data_science::shared
