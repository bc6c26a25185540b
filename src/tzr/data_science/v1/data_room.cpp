/*
 * Compiles v1 rooms and commits, where a commit names by its history pin the state it was written
 * against. A room compile lowers the configuration, builds the context and passes it through the
 * commit overload once per commit. That overload looks up the pin, adds the node and the analysts'
 * grants, then computes the next pin and records it in the context. Commits must therefore be
 * compiled in chain order, each with the context the previous one returned.
 */
#include "tzr/data_science/v1/data_room.hpp"

#include <algorithm>

#include "tzr/core/hex.hpp"
#include "tzr/data_science/shared/node_compiler.hpp"
#include "tzr/data_science/shared/verify.hpp"

namespace tzr::data_science::v1 {

namespace dr = proto::data_room;
using namespace shared;

namespace {

// The wording and the use of display() differ from v0's helper, so sharing one would change an
// error text.
proto::Bytes decode_hex(const std::string& text, const char* what) {
  try {
    return hex::decode(text);
  } catch (const hex::HexError& e) {
    throw CompileError(std::string("Failed to decode ") + what + ": " + e.display());
  }
}

}  // namespace

RoomCompilation compile(const DataScienceDataRoomV1& room) {
  const auto* interactive = std::get_if<InteractiveDataScienceDataRoomV1>(&room.value);
  const DataScienceDataRoomConfiguration& configuration =
      interactive ? interactive->initial_configuration
                  : std::get<DataScienceDataRoomConfiguration>(room.value);
  auto compiled = compile_configuration(configuration, interactive != nullptr);
  // participants changes as commits are compiled, while initial_participants keeps the starting
  // state by user.
  RoomCompilation out{
      std::move(compiled.data_room),
      {},
      CommitCompileContextV1{.participants = configuration.participants,
                             .commits = {},
                             .nodes = std::move(compiled.nodes),
                             .enclave_specifications = std::move(compiled.protocols),
                             .initial_participants = by_user(configuration.participants),
                             .enable_development = configuration.enable_development,
                             .interactive = interactive != nullptr}};
  if (interactive == nullptr) return out;
  for (const auto& commit : interactive->commits) {
    auto result = compile(commit, std::move(out.context));
    out.commits.push_back(std::move(result.commit));
    out.context = std::move(result.context);
  }
  return out;
}

CommitCompilation compile(const DataScienceCommitV1& commit, CommitCompileContextV1 context) {
  const AddComputationCommit& change = commit.add_computation();
  const Node& node = change.node;
  const proto::Bytes room_id = decode_hex(commit.enclave_data_room_id, "enclave_data_room_id");
  const std::vector<HistoryPin> pins = context.all_pins(room_id);
  const proto::Bytes pin = decode_hex(commit.history_pin, "history_pin");
  // The sizes are compared first because std::equal reads as many bytes from pin as the candidate
  // has, which would overrun a shorter pin.
  const auto found = std::find_if(pins.begin(), pins.end(), [&](const HistoryPin& candidate) {
    return pin.size() == candidate.size() && std::equal(candidate.begin(), candidate.end(), pin.begin());
  });
  if (found == pins.end()) throw CompileError("History pin does not refer to an existing history");
  // The last pin counts as the current state. With pins p0, p1, p2, a commit naming p2 is up to
  // date and one naming p0 or p1 is stale.
  const bool stale = found + 1 != pins.end();
  // A repeated id is refused either way; staleness only picks the message. Without this check
  // emplace would keep the old node while elements were still made for the new one.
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
  add_node_configuration_elements(node, added, context.enclave_specifications, context.nodes);

  const ParticipantPermission grant{AnalystPermission{.node_id = node.id}};
  for (const auto& analyst : change.analysts) {
    auto basic = get_basic_permissions(context.enable_development, context.interactive);
    auto it = std::find_if(context.participants.begin(), context.participants.end(),
                           [&](const Participant& p) { return p.user == analyst; });
    // push_back may move the vector's storage, so the new entry is reached through back() and not
    // through the iterator.
    if (it == context.participants.end()) {
      context.participants.push_back(Participant{.user = analyst, .permissions = {grant}});
      add_participant_permission_configuration_elements(context.participants.back(),
                                                        std::move(basic), added, context.nodes);
      continue;
    }
    // The current participant gets the grant even when the commit is stale, so the context gathers
    // the grants of all commits.
    it->permissions.push_back(grant);
    if (!stale) {
      add_participant_permission_configuration_elements(*it, std::move(basic), changed,
                                                        context.nodes);
      continue;
    }
    // Written against an older state: the element reflects what the author saw.
    if (auto earlier = context.participant_at_history_pin(room_id, pin, analyst)) {
      // Say the analyst held a grant for n1 at p0 and a later commit gave n2. A commit for n3
      // pinned to p0 then emits n1 and n3, while the context holds n1, n2 and n3.
      earlier->permissions.push_back(grant);
      add_participant_permission_configuration_elements(*earlier, std::move(basic), changed,
                                                        context.nodes);
    } else {
      // The analyst joined after the pinned state, so the author did not see them: they go out as
      // an addition with this grant alone, though the context already has them.
      add_participant_permission_configuration_elements(
          Participant{.user = analyst, .permissions = {grant}}, std::move(basic), added,
          context.nodes);
    }
  }

  dr::ConfigurationCommit compiled{
      .id = commit.id,
      .name = commit.name,
      .data_room_id = room_id,
      .data_room_history_pin = pin,
      .modifications = make_modifications(std::move(added), std::move(changed))};
  // These pointers refer into context.commits, so the pin must be computed before the push_back
  // below, which may reallocate it.
  std::vector<const dr::ConfigurationCommit*> chain;
  chain.reserve(context.commits.size() + 1);
  for (const auto& earlier : context.commits) chain.push_back(&earlier.configuration_commit);
  chain.push_back(&compiled);
  const HistoryPin next_pin = generate_history_pin(room_id, chain);
  // Stores the participants as they stand after this commit, next to its pin. compiled is copied
  // because the return still needs it.
  context.commits.push_back(CompiledCommitV1{.commit = commit,
                                             .configuration_commit = compiled,
                                             .participants = by_user(context.participants),
                                             .history_pin = next_pin});
  return {std::move(compiled), std::move(context)};
}

void verify(const DataScienceDataRoomV1& room, const dr::DataRoom& data_room,
            const std::vector<dr::ConfigurationCommit>& commits) {
  auto compiled = recompile([&] { return compile(room); });
  require_equal(std::pair(data_room, commits),
                std::pair(std::move(compiled.data_room), std::move(compiled.commits)));
}

// An unknown pin, bad hex or a repeated node id surfaces as the EncodeFailed variant, not as a
// mismatch.
void verify(const DataScienceCommitV1& commit, const dr::ConfigurationCommit& supplied,
            CommitCompileContextV1 context) {
  auto compiled = recompile([&] { return compile(commit, std::move(context)); });
  require_equal(supplied, compiled.commit);
}

}  // namespace tzr::data_science::v1
