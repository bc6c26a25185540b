#pragma once
// Rooms whose commits are chained by history pins (versions v1 and later):
// the pin computation, the commit compile context, and the room and commit
// compiles that every such version runs with its own node model.
//
// A node model is a type with
//   using Node = ...;
//   static void add_node(const Node&, Elements&, const WorkerProtocols&, const NodeMapOf<Node>&);
//   static void add_participant(const Participant&, std::vector<Permission> basic, Elements&,
//                               const NodeMapOf<Node>&);

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tzr/core/hex.hpp"
#include "tzr/data_science/shared/configuration.hpp"
#include "tzr/data_science/shared/verify.hpp"

namespace tzr::data_science::shared {

using HistoryPin = std::array<std::uint8_t, 32>;
using ParticipantsByUser = std::unordered_map<std::string, Participant>;

// SHA-256(room id || SHA-256(E1) || ... || SHA-256(Ek)) over the commits'
// encodings without length prefix.
HistoryPin generate_history_pin(std::span<const std::uint8_t> room_id,
                                std::span<const proto::data_room::ConfigurationCommit* const> commits);
HistoryPin sha256(std::span<const std::uint8_t> bytes);
// User to participant; a later entry for the same user wins.
ParticipantsByUser by_user(const std::vector<Participant>& participants);

template <class CommitT>
struct CompiledCommit {
  CommitT commit;
  proto::data_room::ConfigurationCommit configuration_commit;
  ParticipantsByUser participants;  // as they stood after this commit
  HistoryPin history_pin;
};

template <class CommitT, class NodeT>
struct HistoryContext {
  std::vector<Participant> participants;
  std::vector<CompiledCommit<CommitT>> commits;
  NodeMapOf<NodeT> nodes;
  WorkerProtocols enclave_specifications;
  ParticipantsByUser initial_participants;
  bool enable_development = false;
  bool interactive = false;

  // The pin of the empty history, then the pin after each compiled commit.
  std::vector<HistoryPin> all_pins(std::span<const std::uint8_t> room_id) const {
    std::vector<HistoryPin> pins;
    pins.reserve(commits.size() + 1);
    pins.push_back(sha256(room_id));
    for (const auto& commit : commits) pins.push_back(commit.history_pin);
    return pins;
  }

  // The participant `user` as it stood at `pin`; none when it was no
  // participant then. A pin of no known history is a CompileError.
  std::optional<Participant> participant_at_history_pin(std::span<const std::uint8_t> room_id,
                                                        std::span<const std::uint8_t> pin,
                                                        const std::string& user) const {
    const ParticipantsByUser* at_pin = nullptr;
    auto equals = [&](const HistoryPin& candidate) {
      return pin.size() == candidate.size() && std::equal(candidate.begin(), candidate.end(), pin.begin());
    };
    if (equals(sha256(room_id))) {
      at_pin = &initial_participants;
    } else {
      for (const auto& commit : commits) {
        if (equals(commit.history_pin)) {
          at_pin = &commit.participants;
          break;
        }
      }
    }
    if (at_pin == nullptr) throw CompileError("History pin does not refer to an existing history");
    const auto it = at_pin->find(user);
    if (it == at_pin->end()) return std::nullopt;
    return it->second;
  }
};

template <class CommitT, class NodeT>
struct PinnedRoomCompilation {
  proto::data_room::DataRoom data_room;
  std::vector<proto::data_room::ConfigurationCommit> commits;
  HistoryContext<CommitT, NodeT> context;
};

template <class CommitT, class NodeT>
struct PinnedCommitCompilation {
  proto::data_room::ConfigurationCommit commit;
  HistoryContext<CommitT, NodeT> context;
};

namespace history_detail {
inline proto::Bytes decode_hex(const std::string& text, const char* what) {
  try {
    return hex::decode(text);
  } catch (const hex::HexError& e) {
    throw CompileError(std::string("Failed to decode ") + what + ": " + e.display());
  }
}
}  // namespace history_detail

// Compiles one add-computation commit against the history it names.
template <class Model, class CommitT>
PinnedCommitCompilation<CommitT, typename Model::Node> compile_pinned_commit(
    const CommitT& commit, HistoryContext<CommitT, typename Model::Node> context) {
  namespace dr = proto::data_room;
  const auto& change = commit.add_computation();
  const auto& node = change.node;
  const proto::Bytes room_id = history_detail::decode_hex(commit.enclave_data_room_id,
                                                          "enclave_data_room_id");
  const std::vector<HistoryPin> pins = context.all_pins(room_id);
  const proto::Bytes pin = history_detail::decode_hex(commit.history_pin, "history_pin");
  const auto found = std::find_if(pins.begin(), pins.end(), [&](const HistoryPin& candidate) {
    return pin.size() == candidate.size() && std::equal(candidate.begin(), candidate.end(), pin.begin());
  });
  if (found == pins.end()) throw CompileError("History pin does not refer to an existing history");
  const bool stale = found + 1 != pins.end();
  if (context.nodes.contains(node.id)) {
    if (stale) throw CompileError("Merge conflict: Trying to add node that was added previously");
    throw CompileError("Node with id " + node.id + " already exists");
  }
  context.nodes.emplace(node.id, node);

  Elements added;
  Elements changed;
  for (const auto& specification : change.enclave_specifications) {
    add_enclave_specification_configuration_elements(specification, added,
                                                     context.enclave_specifications);
  }
  Model::add_node(node, added, context.enclave_specifications, context.nodes);

  const ParticipantPermission grant{AnalystPermission{.node_id = node.id}};
  for (const auto& analyst : change.analysts) {
    auto basic = get_basic_permissions(context.enable_development, context.interactive);
    auto it = std::find_if(context.participants.begin(), context.participants.end(),
                           [&](const Participant& p) { return p.user == analyst; });
    if (it == context.participants.end()) {
      context.participants.push_back(Participant{.user = analyst, .permissions = {grant}});
      Model::add_participant(context.participants.back(), std::move(basic), added, context.nodes);
      continue;
    }
    it->permissions.push_back(grant);
    if (!stale) {
      Model::add_participant(*it, std::move(basic), changed, context.nodes);
      continue;
    }
    // Written against an older state: the element reflects what its author saw.
    if (auto earlier = context.participant_at_history_pin(room_id, pin, analyst)) {
      earlier->permissions.push_back(grant);
      Model::add_participant(*earlier, std::move(basic), changed, context.nodes);
    } else {
      Model::add_participant(Participant{.user = analyst, .permissions = {grant}},
                             std::move(basic), added, context.nodes);
    }
  }

  dr::ConfigurationCommit compiled{
      .id = commit.id,
      .name = commit.name,
      .data_room_id = room_id,
      .data_room_history_pin = pin,
      .modifications = make_modifications(std::move(added), std::move(changed))};
  std::vector<const dr::ConfigurationCommit*> chain;
  chain.reserve(context.commits.size() + 1);
  for (const auto& earlier : context.commits) chain.push_back(&earlier.configuration_commit);
  chain.push_back(&compiled);
  const HistoryPin next_pin = generate_history_pin(room_id, chain);
  context.commits.push_back(CompiledCommit<CommitT>{.commit = commit,
                                                    .configuration_commit = compiled,
                                                    .participants = by_user(context.participants),
                                                    .history_pin = next_pin});
  return {std::move(compiled), std::move(context)};
}

// Compiles a static room, or an interactive room and its commits in order.
// `Room::value` holds the configuration or the interactive record.
// A room given as an rvalue is consumed: its nodes and participants move
// into the context.
template <class Model, class CommitT, class RoomRef>
PinnedRoomCompilation<CommitT, typename Model::Node> compile_pinned_room(RoomRef&& room) {
  constexpr bool consume = !std::is_const_v<std::remove_reference_t<RoomRef>> &&
                           std::is_rvalue_reference_v<RoomRef&&>;
  auto* interactive = std::get_if<1>(&room.value);
  const bool is_interactive = interactive != nullptr;
  auto& configuration =
      is_interactive ? interactive->initial_configuration : std::get<0>(room.value);
  auto compiled = [&] {
    if constexpr (consume) {
      return compile_configuration<Model>(std::move(configuration), is_interactive);
    } else {
      return compile_configuration<Model>(configuration, is_interactive);
    }
  }();
  ParticipantsByUser initial_participants = by_user(configuration.participants);
  PinnedRoomCompilation<CommitT, typename Model::Node> out{
      std::move(compiled.data_room),
      {},
      HistoryContext<CommitT, typename Model::Node>{
          .participants = [&]() -> std::vector<Participant> {
            if constexpr (consume) {
              return std::move(configuration.participants);
            } else {
              return configuration.participants;
            }
          }(),
          .commits = {},
          .nodes = std::move(compiled.nodes),
          .enclave_specifications = std::move(compiled.protocols),
          .initial_participants = std::move(initial_participants),
          .enable_development = configuration.enable_development,
          .interactive = is_interactive}};
  if (!is_interactive) return out;
  for (const auto& commit : interactive->commits) {
    auto result = compile_pinned_commit<Model>(commit, std::move(out.context));
    out.commits.push_back(std::move(result.commit));
    out.context = std::move(result.context);
  }
  return out;
}

template <class Model, class CommitT, class Room>
void verify_pinned_room(const Room& room, const proto::data_room::DataRoom& data_room,
                        const std::vector<proto::data_room::ConfigurationCommit>& commits) {
  auto compiled = recompile([&] { return compile_pinned_room<Model, CommitT>(room); });
  require_equal(std::pair(data_room, commits),
                std::pair(std::move(compiled.data_room), std::move(compiled.commits)));
}

template <class Model, class CommitT>
void verify_pinned_commit(const CommitT& commit, const proto::data_room::ConfigurationCommit& supplied,
                          HistoryContext<CommitT, typename Model::Node> context) {
  auto compiled = recompile([&] { return compile_pinned_commit<Model>(commit, std::move(context)); });
  require_equal(supplied, compiled.commit);
}

}  // namespace tzr::data_science::shared
