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
//
// add_participant adds one element for the participant, listing `basic`,
// then each permission's grants in order, then what depends on the data
// owner permissions alone (kept_grants.hpp keeps those parts encoded).

#include <algorithm>
#include <array>
#include <map>
#include <memory>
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
#include "tzr/data_science/shared/kept_grants.hpp"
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

// SHA-256(room id || D1 || ... || Dk), where Di is the SHA-256 of the i-th
// commit's encoding without length prefix (see commit_digest).
HistoryPin generate_history_pin(std::span<const std::uint8_t> room_id,
                                std::span<const HistoryPin> commit_digests);
HistoryPin sha256(std::span<const std::uint8_t> bytes);
// The Di above of a commit, from its length-prefixed bytes or its value.
HistoryPin commit_digest(const proto::Bytes& framed);
HistoryPin commit_digest(const proto::data_room::ConfigurationCommit& commit);

// What the history keeps of a compiled commit: its pin and digest, and what
// taking it back needs.
struct CommittedState {
  HistoryPin history_pin;             // the pin of the history that ends with it
  HistoryPin digest;                  // see commit_digest
  std::size_t participant_count = 0;  // entries of the participant list after it
  std::string node_id;                // the node it added; empty while it is compiled
  std::vector<std::size_t> granted;   // entries that it gave a grant, in order
  std::optional<WorkerProtocols> protocols_before;  // when it declared specifications
};

// A participant entry's permission count from `state` on: state 0 is the
// room's configuration, state i the history after the i-th commit.
struct PermissionCount {
  std::size_t state = 0;
  std::size_t count = 0;
};

// Where a user stands in a history's participant list. Commits give their
// grants to the first entry; a user listed more than once reads as the last.
// Only a room's configuration lists a user more than once: a commit adds an
// entry only for a user the history does not hold yet.
struct UserEntries {
  std::size_t first = 0;
  std::size_t last = 0;
};

// A room's history as far as it was compiled: everything a later commit
// needs. State 0 is the room's configuration, state i the history after the
// i-th commit.
//
// A commit written against an older history sees each participant as it
// stood then. Commits only ever add participant entries and append grants to
// an entry, so an entry as it stood is the first `count` of its current
// permissions: the history keeps those counts where they changed, not a copy
// of every participant per commit.
//
// A commit's pin is a running hash: the history keeps the hash state after
// its last commit (with a state every kCheckpointEvery commits, to go back
// to an earlier state) and a map from every state's pin to the state.
template <class NodeT>
struct HistoryState {
  static constexpr std::size_t kCheckpointEvery = 32;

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
  // The entries of each user in `participants` (see index_participants).
  std::unordered_map<std::string, UserEntries> entries_of;
  // The state after each compiled commit, by its pin; of two states with one
  // pin, the earlier (as a search of the pins in order finds).
  std::unordered_map<HistoryPin, std::size_t, HistoryPinHash> state_of_pin;
  // The room id the running hash started with, and the hash state after it
  // and the digests of the first s commits, for s = 0, kCheckpointEvery, ...
  // and the last commit; empty until a commit is compiled.
  proto::Bytes running_room_id;
  std::vector<std::pair<std::size_t, Sha256Stream>> checkpoints;
  std::optional<Sha256Stream> running;
  // The grants of entries of `participants` kept encoded, by entry (an entry
  // past its end has none yet), and the basic permissions encoded once the
  // first is written (see kept_grants.hpp).
  std::vector<KeptGrants> kept_grants;
  std::optional<proto::Bytes> basic_grants;
  // The pin of the empty history of the room id commits named last: every
  // commit asks whether its pin is that one.
  proto::Bytes empty_pin_room_id;
  std::optional<HistoryPin> empty_pin;

  // Indexes every entry of `participants` by user, in order.
  void index_participants() {
    entries_of.clear();
    for (std::size_t entry = 0; entry < participants.size(); ++entry) {
      const auto [found, added] =
          entries_of.try_emplace(participants[entry].user, UserEntries{entry, entry});
      if (!added) found->second.last = entry;
    }
  }

  // The participant `user` as it stood at `state`; none when it was no
  // participant then. A user listed more than once is its last entry.
  std::optional<Participant> participant_at(std::size_t state, const std::string& user) const {
    const std::size_t existing = participant_count_at(state);
    // A user's last entry is a commit's only when it is the user's one
    // entry: when it came after `state`, the user was none then.
    const auto found = entries_of.find(user);
    if (found != entries_of.end() && found->second.last < existing) {
      const std::size_t entry = found->second.last;
      const auto& permissions = participants[entry].permissions;
      return Participant{.user = user,
                         .permissions = {permissions.begin(),
                                         permissions.begin() + count_at(entry, state)}};
    }
    return std::nullopt;
  }

  // How many participants the history held at `state`.
  std::size_t participant_count_at(std::size_t state) const {
    return state == 0 ? initial_participant_count : commits[state - 1].participant_count;
  }

  // Entry `entry`'s permission count at `state` (which must hold the entry).
  std::size_t count_at(std::size_t entry, std::size_t state) const {
    const auto& counts = permission_counts[entry];
    const auto after = std::upper_bound(
        counts.begin(), counts.end(), state,
        [](std::size_t s, const PermissionCount& change) { return s < change.state; });
    return std::prev(after)->count;
  }

  // Entry `entry`'s grants kept encoded up to its last permission, which a
  // commit gave; nullptr when its element is built as values.
  template <class Model>
  const KeptGrants* kept_grants_of(std::size_t entry) {
    if (kept_grants.size() < participants.size()) kept_grants.resize(participants.size());
    KeptGrants& kept = kept_grants[entry];
    if (kept.state() == KeptGrants::State::NotYet) {
      const std::size_t room_count =
          entry < initial_participant_count ? count_at(entry, 0) : 0;
      kept.keep<Model>(participants[entry], room_count, nodes);
    }
    kept.extend<Model>(participants[entry], nodes);
    return kept.state() == KeptGrants::State::Kept ? &kept : nullptr;
  }

  // The basic permissions of this history's participants, encoded.
  GrantBytes basic_grants_encoded() {
    if (!basic_grants) {
      basic_grants.emplace();
      append_permissions(*basic_grants, get_basic_permissions(enable_development, interactive));
    }
    return *basic_grants;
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

  // The state that `pin` names among the first `states` + 1, as a search of
  // all_pins finds it; none when it names none.
  std::optional<std::size_t> state_pinned(std::span<const std::uint8_t> room_id,
                                          std::span<const std::uint8_t> pin,
                                          std::size_t states) {
    if (pin.size() != HistoryPin{}.size()) return std::nullopt;
    HistoryPin key{};
    std::copy(pin.begin(), pin.end(), key.begin());
    if (!empty_pin || !std::equal(room_id.begin(), room_id.end(), empty_pin_room_id.begin(),
                                  empty_pin_room_id.end())) {
      empty_pin_room_id.assign(room_id.begin(), room_id.end());
      empty_pin = sha256(room_id);
    }
    if (key == *empty_pin) return 0;
    const auto found = state_of_pin.find(key);
    if (found == state_of_pin.end() || found->second > states) return std::nullopt;
    return found->second;
  }

  // The pin after commit `state` (whose digest is `digest`, the commits
  // before it compiled), that commit naming `room_id`.
  HistoryPin advance_pin(std::span<const std::uint8_t> room_id, std::size_t state,
                         const HistoryPin& digest) {
    if (!running || !std::equal(room_id.begin(), room_id.end(), running_room_id.begin(),
                                running_room_id.end())) {
      running_room_id.assign(room_id.begin(), room_id.end());
      checkpoints.clear();
      running.emplace();
      running->update(room_id);
      checkpoints.emplace_back(0, *running);
      for (std::size_t i = 1; i < state; ++i) absorb(i, commits[i - 1].digest);
    }
    absorb(state, digest);
    return running->digest();
  }

  // Takes back every commit after `state` (and one being compiled).
  void roll_back_to(std::size_t state) {
    while (commits.size() > state) {
      const std::size_t undone = commits.size();
      CommittedState& last = commits.back();
      for (auto entry = last.granted.rbegin(); entry != last.granted.rend(); ++entry) {
        participants[*entry].permissions.pop_back();
        auto& counts = permission_counts[*entry];
        while (!counts.empty() && counts.back().state >= undone) counts.pop_back();
        if (*entry < kept_grants.size()) {
          kept_grants[*entry].keep_first(participants[*entry].permissions.size());
        }
      }
      const std::size_t kept =
          undone == 1 ? initial_participant_count : commits[undone - 2].participant_count;
      while (participants.size() > kept) {
        const auto first = entries_of.find(participants.back().user);
        if (first != entries_of.end() && first->second.first == participants.size() - 1) {
          entries_of.erase(first);
        }
        participants.pop_back();
        permission_counts.pop_back();
      }
      if (kept_grants.size() > participants.size()) kept_grants.resize(participants.size());
      if (!last.node_id.empty()) nodes.erase(last.node_id);
      if (last.protocols_before) enclave_specifications = std::move(*last.protocols_before);
      const auto pinned = state_of_pin.find(last.history_pin);
      if (pinned != state_of_pin.end() && pinned->second == undone) state_of_pin.erase(pinned);
      commits.pop_back();
    }
    while (!checkpoints.empty() && checkpoints.back().first > state) checkpoints.pop_back();
    if (checkpoints.empty()) {
      running.reset();
      return;
    }
    running = checkpoints.back().second;
    for (std::size_t i = checkpoints.back().first + 1; i <= state; ++i) {
      running->update(commits[i - 1].digest);
    }
  }

 private:
  void absorb(std::size_t state, const HistoryPin& digest) {
    running->update(digest);
    if (state % kCheckpointEvery == 0) checkpoints.emplace_back(state, *running);
  }
};

namespace history_detail {
// How many contexts stand at each state of one history. Copying a history
// (to branch it) copies none of them.
struct Holders {
  std::map<std::size_t, std::size_t> at;
  Holders() = default;
  Holders(const Holders&) {}
  Holders& operator=(const Holders&) { return *this; }
};

template <class NodeT>
struct SharedHistory {
  HistoryState<NodeT> history;
  Holders holders;
};
}  // namespace history_detail

// The context of a room's next commit: a state of the room's history.
// CommitT tells apart the contexts of versions that share a node model.
//
// Contexts share their room's history: a copy costs the same at any length
// of history. A commit compiled against a context extends the history in
// place when the context stands at its end; one compiled against an earlier
// state first takes back the later commits, unless another context still
// stands after that state: then it extends a copy of the history (a branch).
// Contexts are used under the interpreter's lock, one thread at a time.
template <class CommitT, class NodeT>
class HistoryContext {
 public:
  HistoryContext() = default;
  // The context at the end of `history`.
  static HistoryContext at_end(HistoryState<NodeT> history) {
    HistoryContext out;
    out.shared_ = std::make_shared<history_detail::SharedHistory<NodeT>>();
    out.shared_->history = std::move(history);
    out.state_ = out.shared_->history.commits.size();
    out.hold();
    return out;
  }

  HistoryContext(const HistoryContext& other) : shared_(other.shared_), state_(other.state_) {
    hold();
  }
  HistoryContext(HistoryContext&& other) noexcept
      : shared_(std::move(other.shared_)), state_(other.state_) {}
  HistoryContext& operator=(HistoryContext other) noexcept {
    std::swap(shared_, other.shared_);
    std::swap(state_, other.state_);
    return *this;
  }
  ~HistoryContext() { release(); }

  // How many commits the history of this context holds.
  std::size_t state() const { return state_; }

  // The pin of the empty history, then the pin after each compiled commit:
  // the pin at position i is that of state i.
  std::vector<HistoryPin> all_pins(std::span<const std::uint8_t> room_id) const {
    std::vector<HistoryPin> pins;
    pins.reserve(state_ + 1);
    pins.push_back(sha256(room_id));
    for (std::size_t i = 0; i < state_; ++i) pins.push_back(shared_->history.commits[i].history_pin);
    return pins;
  }

  // The participant `user` as it stood at `state` (at most this context's).
  std::optional<Participant> participant_at(std::size_t state, const std::string& user) const {
    if (!shared_) return std::nullopt;
    return shared_->history.participant_at(state, user);
  }

  // The history as of this context, for this context alone to extend.
  HistoryState<NodeT>& extendable() {
    if (!shared_) {
      *this = at_end({});
      return shared_->history;
    }
    auto& history = shared_->history;
    if (history.commits.size() == state_) return history;
    const auto& holders = shared_->holders.at;
    if (holders.rbegin()->first > state_) {
      auto branch = std::make_shared<history_detail::SharedHistory<NodeT>>();
      branch->history = history;
      branch->history.roll_back_to(state_);
      release();
      shared_ = std::move(branch);
      hold();
    } else {
      history.roll_back_to(state_);
    }
    return shared_->history;
  }

  // Moves this context on to the commit just added to its history.
  void advance() {
    release();
    ++state_;
    hold();
  }

 private:
  void hold() {
    if (shared_) ++shared_->holders.at[state_];
  }
  void release() {
    if (!shared_) return;
    auto& at = shared_->holders.at;
    const auto found = at.find(state_);
    if (found != at.end() && --found->second == 0) at.erase(found);
  }

  std::shared_ptr<history_detail::SharedHistory<NodeT>> shared_;
  std::size_t state_ = 0;
};

template <class CommitT, class NodeT, class CommitResult,
          class RoomResult = proto::data_room::DataRoom>
struct PinnedRoomCompilation {
  RoomResult data_room;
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

// Writes the change of entry `granted`'s element, its last permission the
// grant just given, around its kept grants; false when it must be built as
// values. A commit written against an older state lists the entry as it
// stood then, with the grant; `last` is the user's last entry (the one
// read at that state).
template <class Model, class Form, class NodeT>
bool write_kept_change(HistoryState<NodeT>& history, Form& form, std::size_t granted,
                       std::size_t last, bool stale, std::size_t pinned_state) {
  const std::size_t count = history.participants[granted].permissions.size();
  if (stale && (last != granted || granted >= history.participant_count_at(pinned_state))) {
    return false;  // another entry, or none, stood for the user then
  }
  const KeptGrants* kept = history.template kept_grants_of<Model>(granted);
  if (kept == nullptr) return false;
  const GrantBytes basic = history.basic_grants_encoded();
  if (!stale) {
    const std::array parts{basic, kept->first_grants(count), kept->after()};
    form.change(*kept, parts);
  } else {
    const std::array parts{basic, kept->first_grants(history.count_at(granted, pinned_state)),
                           kept->grant(count - 1), kept->after()};
    form.change(*kept, parts);
  }
  return true;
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
  auto& history = context.extendable();
  const std::size_t base_state = context.state();
  const auto pinned = history.state_pinned(room_id, pin, base_state);
  if (!pinned) throw CompileError("History pin does not refer to an existing history");
  const std::size_t pinned_state = *pinned;
  const std::size_t next_state = base_state + 1;
  const bool stale = pinned_state + 1 != next_state;
  if (history.nodes.contains(node.id)) {
    if (stale) throw CompileError("Merge conflict: Trying to add node that was added previously");
    throw CompileError("Node with id " + node.id + " already exists");
  }

  // From here the history holds the commit being compiled; a failure takes
  // it back.
  history.commits.push_back(CommittedState{.history_pin = {},
                                           .digest = {},
                                           .participant_count = history.participants.size(),
                                           .node_id = {},
                                           .granted = {},
                                           .protocols_before = std::nullopt});
  try {
    auto& undo = history.commits.back();
    if (!change.enclave_specifications.empty()) undo.protocols_before = history.enclave_specifications;
    history.nodes.emplace(node.id, node);
    undo.node_id = node.id;

    Form form;
    add_commit_node<Model>(change, form, history.enclave_specifications, history.nodes);
    Elements produced;

    const ParticipantPermission grant{AnalystPermission{.node_id = node.id}};
    // Adds the element Model builds for `participant` (a participant the
    // history did not hold, or as it stood at the pinned state). As bytes,
    // the element is built without the basic permissions, which it lists
    // first, and written after their kept encoding.
    proto::Bytes scratch;
    auto build = [&](const Participant& participant, bool added) {
      if constexpr (Form::kWritesKeptGrants) {
        Model::add_participant(participant, {}, produced, history.nodes);
        const auto* user = produced.size() == 1
                               ? std::get_if<dr::UserPermission>(&produced.front().element)
                               : nullptr;
        if (user != nullptr) {
          scratch.clear();
          append_permissions(scratch, user->permissions);
          const std::array parts{history.basic_grants_encoded(), GrantBytes(scratch)};
          form.participant(added, produced.front().id, user->email, parts,
                           user->authentication_method_id);
          produced.clear();
          return;
        }
        produced.clear();
      }
      Model::add_participant(participant,
                             get_basic_permissions(history.enable_development, history.interactive),
                             produced, history.nodes);
      if (added) {
        form.add(produced);
      } else {
        form.change(produced);
      }
    };
    for (const auto& analyst : change.analysts) {
      const auto first = history.entries_of.find(analyst);
      if (first == history.entries_of.end()) {
        const std::size_t added = history.participants.size();
        history.entries_of.emplace(analyst, UserEntries{added, added});
        history.participants.push_back(Participant{.user = analyst, .permissions = {grant}});
        history.permission_counts.emplace_back();
        history.note_permission_count(history.participants.size() - 1, next_state);
        build(history.participants.back(), true);
        continue;
      }
      const std::size_t granted = first->second.first;
      auto& entry = history.participants[granted];
      entry.permissions.push_back(grant);
      undo.granted.push_back(granted);
      history.note_permission_count(granted, next_state);
      if constexpr (Form::kWritesKeptGrants) {
        if (history_detail::write_kept_change<Model>(history, form, granted,
                                                     first->second.last, stale, pinned_state)) {
          continue;
        }
      }
      if (!stale) {
        build(entry, false);
        continue;
      }
      // Written against an older state: the element reflects what its author saw.
      if (auto earlier = history.participant_at(pinned_state, analyst)) {
        earlier->permissions.push_back(grant);
        build(*earlier, false);
      } else {
        build(Participant{.user = analyst, .permissions = {grant}}, true);
      }
    }

    auto compiled = form.finish(dr::ConfigurationCommit{.id = commit.id,
                                                        .name = commit.name,
                                                        .data_room_id = room_id,
                                                        .data_room_history_pin = pin,
                                                        .modifications = {}});
    undo.digest = commit_digest(compiled);
    undo.history_pin = history.advance_pin(room_id, next_state, undo.digest);
    undo.participant_count = history.participants.size();
    history.state_of_pin.emplace(undo.history_pin, next_state);
    context.advance();
    return {std::move(compiled), std::move(context)};
  } catch (...) {
    history.roll_back_to(base_state);
    throw;
  }
}

// Compiles a static room, or an interactive room and its commits in order.
// `Room::value` holds the configuration or the interactive record.
// A room given as an rvalue is consumed: its nodes and participants move
// into the context.
template <class Model, class CommitT, class Form = CommitAsBytes, class RoomRef>
PinnedRoomCompilation<CommitT, typename Model::Node, typename Form::Result, typename Form::Room>
compile_pinned_room(
    RoomRef&& room) {
  constexpr bool consume =
      !std::is_const_v<std::remove_reference_t<RoomRef>> && std::is_rvalue_reference_v<RoomRef&&>;
  auto* interactive = std::get_if<1>(&room.value);
  const bool is_interactive = interactive != nullptr;
  auto& configuration =
      is_interactive ? interactive->initial_configuration : std::get<0>(room.value);
  auto compiled = [&] {
    if constexpr (consume) {
      return compile_configuration<Model, typename Form::Room>(std::move(configuration),
                                                             is_interactive);
    } else {
      return compile_configuration<Model, typename Form::Room>(configuration, is_interactive);
    }
  }();
  HistoryState<typename Model::Node> history{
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
      .interactive = is_interactive,
      .entries_of = {},
      .state_of_pin = {},
      .running_room_id = {},
      .checkpoints = {},
      .running = {},
      .kept_grants = {},
      .basic_grants = {},
      .empty_pin_room_id = {},
      .empty_pin = {}};
  history.initial_participant_count = history.participants.size();
  history.permission_counts.resize(history.participants.size());
  for (std::size_t entry = 0; entry < history.participants.size(); ++entry) {
    history.note_permission_count(entry, 0);
  }
  history.index_participants();
  PinnedRoomCompilation<CommitT, typename Model::Node, typename Form::Result, typename Form::Room> out{
      std::move(compiled.data_room), {},
      HistoryContext<CommitT, typename Model::Node>::at_end(std::move(history))};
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
