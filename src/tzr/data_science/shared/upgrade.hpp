#pragma once
// The shape of every upgrade step: a room is its configuration alone or an
// interactive room, and either way each part steps on its own. A step into a
// version writes how a configuration and a commit become the new version's;
// these carry the rest.

#include <type_traits>
#include <utility>
#include <variant>

namespace tzr::data_science::shared {

// The room, its configuration and its commits stepped by the two functions.
// An interactive room of a version without automatic merging starts with it
// off.
template <class NextRoom, class Room, class ConfigurationStep, class CommitStep>
NextRoom upgrade_room(Room room, ConfigurationStep&& step_configuration, CommitStep&& step_commit) {
  if (auto* configuration = std::get_if<0>(&room.value)) {
    return NextRoom{step_configuration(std::move(*configuration))};
  }
  auto& interactive = std::get<1>(room.value);
  std::variant_alternative_t<1, decltype(NextRoom::value)> next{
      .initial_configuration = step_configuration(std::move(interactive.initial_configuration)),
      .commits = {},
      .enable_automerge_feature = false};
  if constexpr (requires { interactive.enable_automerge_feature; }) {
    next.enable_automerge_feature = interactive.enable_automerge_feature;
  }
  next.commits.reserve(interactive.commits.size());
  for (auto& commit : interactive.commits) next.commits.push_back(step_commit(std::move(commit)));
  return NextRoom{std::move(next)};
}

// A commit whose texts carry over and whose kind steps by `step_kind`.
template <class NextCommit, class Commit, class KindStep>
NextCommit upgrade_commit(Commit commit, KindStep&& step_kind) {
  return NextCommit{.id = std::move(commit.id),
                    .name = std::move(commit.name),
                    .enclave_data_room_id = std::move(commit.enclave_data_room_id),
                    .history_pin = std::move(commit.history_pin),
                    .kind = step_kind(std::move(commit.kind))};
}

// The step of a part that the next version keeps as it is.
inline constexpr auto unchanged = [](auto&& value) { return std::move(value); };

}  // namespace tzr::data_science::shared
