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
// and, for configurations with `enable_force_spark_validation`, an add_node
// that takes that flag as a fifth argument (the room passes the configuration's,
// a commit's node is compiled by the four-argument one).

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
#include "tzr/data_science/shared/commit_output.hpp"
#include "tzr/data_science/shared/configuration.hpp"
#include "tzr/data_science/shared/verify.hpp"

struct evp_md_ctx_st;  // OpenSSL's, kept out of this header

namespace tzr::data_science::shared {

using HistoryPin = std::array<std::uint8_t, 32>;

// Pins are SHA-256 digests: any eight of their bytes are a good hash.
struct HistoryPinHash {
  std::size_t operator()(const HistoryPin& pin) const noexcept {
    std::size_t out = 0;
    for (std::size_t i = 0; i < sizeof out; ++i) out = (out << 8) | pin[i];
    return out;
  }
};

// A SHA-256 computation under way: bytes are added as they come, the digest
// of what came so far can be taken at any time, and a copy goes on on its own.
class Sha256Stream {
 public:
  Sha256Stream();
  ~Sha256Stream();
  Sha256Stream(const Sha256Stream& other);
  Sha256Stream& operator=(const Sha256Stream& other);
  Sha256Stream(Sha256Stream&& other) noexcept;
  Sha256Stream& operator=(Sha256Stream&& other) noexcept;

  void update(std::span<const std::uint8_t> bytes);
  HistoryPin digest() const;

 private:
  ::evp_md_ctx_st* context_;
};

// The pin of a history as it grows: SHA-256 of the room id, then of the
// digest of each commit in turn. Each commit names the room id itself, so
// the stream notes the one it started with; a commit naming another starts
// it over (see HistoryContext::advance_pin).
struct RunningPin {
  proto::Bytes room_id;
  Sha256Stream stream;
};

// SHA-256(room id || D1 || ... || Dk), where Di is the SHA-256 of the i-th
// commit's encoding without length prefix (see commit_digest).
HistoryPin generate_history_pin(std::span<const std::uint8_t> room_id,
                                std::span<const HistoryPin> commit_digests);
HistoryPin sha256(std::span<const std::uint8_t> bytes);
// The Di above of a commit, from its length-prefixed bytes or its value.
HistoryPin commit_digest(const proto::Bytes& framed);
HistoryPin commit_digest(const proto::data_room::ConfigurationCommit& commit);

// What the history keeps of a compiled commit.
struct CommittedState {
  HistoryPin history_pin;             // the pin of the history that ends with it
  HistoryPin digest;                  // see commit_digest
  std::size_t participant_count = 0;  // entries of the participant list after it
};

// A participant entry's permission count from `state` on: state 0 is the
// room's configuration, state i the history after the i-th commit.
struct PermissionCount {
  std::size_t state = 0;
  std::size_t count = 0;
};

// The context of a room's next commit. CommitT tells apart the contexts of
// versions that share a node model.
//
// A commit's pin is a running hash: the context keeps the hash state after
// the last commit and a map from every later state's pin to its state, so a
// commit costs the same at any length of history.
//
// A commit written against an older history sees each participant as it
// stood then. Commits only ever add participant entries and append grants to
// an entry, so an entry as it stood is the first `count` of its current
// permissions: the context keeps those counts where they changed, not a copy
// of every participant per commit.
template <class CommitT, class NodeT>
struct HistoryContext {
  std::vector<Participant> participants;
  // One list per entry of `participants`, in state order; it starts at the
  // state that added the entry.
  std::vector<std::vector<PermissionCount>> permission_counts;
  std::size_t initial_participant_count = 0;
  std::vector<CommittedState> commits;
  NodeMapOf<NodeT> nodes;
  WorkerProtocols enclave_specifications;
  bool enable_development = false;
  bool interactive = false;
  // The first entry of each user in `participants`.
  std::unordered_map<std::string, std::size_t> first_entry;
  // The state after each compiled commit, by its pin; the first state of a
  // pin that two states share (the lookup takes the earliest).
  std::unordered_map<HistoryPin, std::size_t, HistoryPinHash> state_of_pin;
  // After the room id and every commit's digest so far; none before the
  // first commit.
  std::optional<RunningPin> running;

  // The state that `pin` names, as if looked up in all_pins: none when it
  // names none.
  std::optional<std::size_t> state_pinned(std::span<const std::uint8_t> room_id,
                                          std::span<const std::uint8_t> pin) const {
    if (pin.size() != HistoryPin{}.size()) return std::nullopt;
    HistoryPin key{};
    std::copy(pin.begin(), pin.end(), key.begin());
    if (key == sha256(room_id)) return 0;
    const auto found = state_of_pin.find(key);
    if (found == state_of_pin.end()) return std::nullopt;
    return found->second;
  }

  // The pin of the history extended by a commit of `digest` naming
  // `room_id`; the running hash moves on to it.
  HistoryPin advance_pin(std::span<const std::uint8_t> room_id, const HistoryPin& digest) {
    if (!running || !std::equal(room_id.begin(), room_id.end(), running->room_id.begin(),
                                running->room_id.end())) {
      running.emplace(RunningPin{.room_id = {room_id.begin(), room_id.end()}, .stream = {}});
      running->stream.update(room_id);
      for (const auto& earlier : commits) running->stream.update(earlier.digest);
    }
    running->stream.update(digest);
    return running->stream.digest();
  }

  // The pin of the empty history, then the pin after each compiled commit:
  // the pin at position i is that of state i.
  std::vector<HistoryPin> all_pins(std::span<const std::uint8_t> room_id) const {
    std::vector<HistoryPin> pins;
    pins.reserve(commits.size() + 1);
    pins.push_back(sha256(room_id));
    for (const auto& commit : commits) pins.push_back(commit.history_pin);
    return pins;
  }

  // The participant `user` as it stood at `state`; none when it was no
  // participant then. A user listed more than once is its last entry.
  std::optional<Participant> participant_at(std::size_t state, const std::string& user) const {
    const std::size_t existing =
        state == 0 ? initial_participant_count : commits[state - 1].participant_count;
    for (std::size_t entry = existing; entry-- > 0;) {
      if (participants[entry].user != user) continue;
      const auto& counts = permission_counts[entry];
      const auto after = std::upper_bound(
          counts.begin(), counts.end(), state,
          [](std::size_t s, const PermissionCount& change) { return s < change.state; });
      const auto& permissions = participants[entry].permissions;
      return Participant{
          .user = user,
          .permissions = {permissions.begin(), permissions.begin() + std::prev(after)->count}};
    }
    return std::nullopt;
  }

  // Records entry `entry`'s current permission count as that of `state`.
  void note_permission_count(std::size_t entry, std::size_t state) {
    auto& counts = permission_counts[entry];
    const std::size_t count = participants[entry].permissions.size();
    if (!counts.empty() && counts.back().state == state) {
      counts.back().count = count;
    } else {
      counts.push_back({.state = state, .count = count});
    }
  }
};

template <class CommitT, class NodeT, class CommitResult>
struct PinnedRoomCompilation {
  proto::data_room::DataRoom data_room;
  std::vector<CommitResult> commits;
  HistoryContext<CommitT, NodeT> context;
};

template <class CommitT, class NodeT, class CommitResult>
struct PinnedCommitCompilation {
  CommitResult commit;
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

// Compiles one add-computation commit against the history it names, as
// bytes (CommitAsBytes) or as a value (CommitAsValue).
template <class Model, class Form = CommitAsBytes, class CommitT>
PinnedCommitCompilation<CommitT, typename Model::Node, typename Form::Result> compile_pinned_commit(
    const CommitT& commit, HistoryContext<CommitT, typename Model::Node> context) {
  namespace dr = proto::data_room;
  const auto& change = commit.add_computation();
  const auto& node = change.node;
  const proto::Bytes room_id =
      history_detail::decode_hex(commit.enclave_data_room_id, "enclave_data_room_id");
  const proto::Bytes pin = history_detail::decode_hex(commit.history_pin, "history_pin");
  const auto pinned = context.state_pinned(room_id, pin);
  if (!pinned) throw CompileError("History pin does not refer to an existing history");
  const std::size_t pinned_state = *pinned;
  const std::size_t next_state = context.commits.size() + 1;
  const bool stale = pinned_state + 1 != next_state;
  if (context.nodes.contains(node.id)) {
    if (stale) throw CompileError("Merge conflict: Trying to add node that was added previously");
    throw CompileError("Node with id " + node.id + " already exists");
  }
  context.nodes.emplace(node.id, node);

  Form form;
  add_commit_node<Model>(change, form, context.enclave_specifications, context.nodes);
  Elements produced;

  const ParticipantPermission grant{AnalystPermission{.node_id = node.id}};
  for (const auto& analyst : change.analysts) {
    auto basic = get_basic_permissions(context.enable_development, context.interactive);
    const auto first = context.first_entry.find(analyst);
    if (first == context.first_entry.end()) {
      context.first_entry.emplace(analyst, context.participants.size());
      context.participants.push_back(Participant{.user = analyst, .permissions = {grant}});
      context.permission_counts.emplace_back();
      context.note_permission_count(context.participants.size() - 1, next_state);
      Model::add_participant(context.participants.back(), std::move(basic), produced,
                             context.nodes);
      form.add(produced);
      continue;
    }
    auto& entry = context.participants[first->second];
    entry.permissions.push_back(grant);
    context.note_permission_count(first->second, next_state);
    if (!stale) {
      Model::add_participant(entry, std::move(basic), produced, context.nodes);
      form.change(produced);
      continue;
    }
    // Written against an older state: the element reflects what its author saw.
    if (auto earlier = context.participant_at(pinned_state, analyst)) {
      earlier->permissions.push_back(grant);
      Model::add_participant(*earlier, std::move(basic), produced, context.nodes);
      form.change(produced);
    } else {
      Model::add_participant(Participant{.user = analyst, .permissions = {grant}}, std::move(basic),
                             produced, context.nodes);
      form.add(produced);
    }
  }

  auto compiled = form.finish(dr::ConfigurationCommit{.id = commit.id,
                                                      .name = commit.name,
                                                      .data_room_id = room_id,
                                                      .data_room_history_pin = pin,
                                                      .modifications = {}});
  const HistoryPin digest = commit_digest(compiled);
  const HistoryPin next_pin = context.advance_pin(room_id, digest);
  context.commits.push_back(CommittedState{
      .history_pin = next_pin, .digest = digest, .participant_count = context.participants.size()});
  context.state_of_pin.emplace(next_pin, next_state);
  return {std::move(compiled), std::move(context)};
}

// Compiles a static room, or an interactive room and its commits in order.
// `Room::value` holds the configuration or the interactive record.
// A room given as an rvalue is consumed: its nodes and participants move
// into the context.
template <class Model, class CommitT, class Form = CommitAsBytes, class RoomRef>
PinnedRoomCompilation<CommitT, typename Model::Node, typename Form::Result> compile_pinned_room(
    RoomRef&& room) {
  constexpr bool consume =
      !std::is_const_v<std::remove_reference_t<RoomRef>> && std::is_rvalue_reference_v<RoomRef&&>;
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
  PinnedRoomCompilation<CommitT, typename Model::Node, typename Form::Result> out{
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
          .permission_counts = {},
          .initial_participant_count = 0,
          .commits = {},
          .nodes = std::move(compiled.nodes),
          .enclave_specifications = std::move(compiled.protocols),
          .enable_development = configuration.enable_development,
          .interactive = is_interactive}};
  auto& context = out.context;
  context.initial_participant_count = context.participants.size();
  context.permission_counts.resize(context.participants.size());
  for (std::size_t entry = 0; entry < context.participants.size(); ++entry) {
    context.note_permission_count(entry, 0);
    context.first_entry.emplace(context.participants[entry].user, entry);
  }
  if (!is_interactive) return out;
  for (const auto& commit : interactive->commits) {
    auto result = compile_pinned_commit<Model, Form>(commit, std::move(out.context));
    out.commits.push_back(std::move(result.commit));
    out.context = std::move(result.context);
  }
  return out;
}

template <class Model, class CommitT, class Room>
void verify_pinned_room(const Room& room, const proto::data_room::DataRoom& data_room,
                        const std::vector<proto::data_room::ConfigurationCommit>& commits) {
  auto compiled =
      recompile([&] { return compile_pinned_room<Model, CommitT, CommitAsValue>(room); });
  require_equal(std::pair(data_room, commits),
                std::pair(std::move(compiled.data_room), std::move(compiled.commits)));
}

template <class Model, class CommitT>
void verify_pinned_commit(const CommitT& commit,
                          const proto::data_room::ConfigurationCommit& supplied,
                          HistoryContext<CommitT, typename Model::Node> context) {
  auto compiled = recompile(
      [&] { return compile_pinned_commit<Model, CommitAsValue>(commit, std::move(context)); });
  require_equal(supplied, compiled.commit);
}

}  // namespace tzr::data_science::shared
