/*
 * Compiles v0 rooms and commits to their low-level form, and verifies supplied ones by compiling
 * again and comparing. A room's configuration is compiled first and gives the starting context.
 * Each interactive commit is then compiled against that context and hands back the changed one, so
 * commits must be taken in order. The compiles and the verifies run the same templates and differ
 * only in the form given for commits, CommitAsBytes or CommitAsValue.
 */
#include "tzr/data_science/v0/data_room.hpp"

#include "tzr/core/hex.hpp"
#include "tzr/data_science/shared/commit_output.hpp"
#include "tzr/data_science/shared/document_json_definitions.hpp"
#include "tzr/data_science/shared/verify.hpp"
#include "tzr/data_science/v0/profile.hpp"

namespace tzr::data_science::v0 {

namespace dr = proto::data_room;
using namespace shared;

namespace {

// Moves only the nodes and protocols out of compiled, so its data_room may be taken before or
// after this call; compile_room does both.
CommitCompileContextV0 make_context(const DataScienceDataRoomConfiguration& configuration,
                                    CompiledConfiguration<Node>& compiled, bool interactive) {
  return CommitCompileContextV0{.participants = configuration.participants,
                                .nodes = std::move(compiled.nodes),
                                .enclave_specifications = std::move(compiled.protocols),
                                .enable_development = configuration.enable_development,
                                .is_interactive = interactive};
}

// Rethrows as CompileError because recompile() catches only that type when it builds a
// VerificationError.
proto::Bytes decode_hex(const std::string& text, const char* what) {
  try {
    return hex::decode(text);
  } catch (const hex::HexError& e) {
    throw CompileError(std::string("failed to decode ") + what + ": " + e.debug());
  }
}

}  // namespace

namespace {

// Form::Result sets the type of the commits; the context is the state after the last of them.
template <class Form>
struct Compiled {
  dr::DataRoom data_room;
  std::vector<typename Form::Result> commits;
  CommitCompileContextV0 context;
};

template <class Form>
std::pair<typename Form::Result, CommitCompileContextV0> compile_commit(
    const DataScienceCommitV0& commit, CommitCompileContextV0 context) {
  const AddComputationCommit& change = commit.add_computation();
  const Node& node = change.node;
  // An id already in the context is overwritten without an error. The node goes in first because
  // the lowering below is handed this map.
  context.nodes.insert_or_assign(node.id, node);

  Form form;
  add_commit_node<NodeModelV0>(change, form, context.enclave_specifications, context.nodes);
  Elements produced;
  const ParticipantPermission grant{AnalystPermission{.node_id = node.id}};
  for (const auto& analyst : change.analysts) {
    // Built anew for each analyst, since add_participant is given it by move.
    auto basic = get_basic_permissions(context.enable_development, context.is_interactive);
    auto it = std::find_if(context.participants.begin(), context.participants.end(),
                           [&](const Participant& p) { return p.user == analyst; });
    // A known user is reported as a change, a new one as an addition. If a new analyst is listed
    // twice, the first pass adds them and the second finds them, appends the grant again and
    // reports a change.
    if (it != context.participants.end()) {
      // The grant must be stored before add_participant runs, so that the participant it lowers
      // already carries it.
      it->permissions.push_back(grant);
      NodeModelV0::add_participant(*it, std::move(basic), produced, context.nodes);
      form.change(produced);
    } else {
      context.participants.push_back(Participant{.user = analyst, .permissions = {grant}});
      NodeModelV0::add_participant(context.participants.back(), std::move(basic), produced,
                                   context.nodes);
      form.add(produced);
    }
  }
  auto compiled = form.finish(dr::ConfigurationCommit{
      .id = commit.id,
      .name = commit.name,
      .data_room_id = decode_hex(commit.enclave_data_room_id, "enclave_data_room_id"),
      .data_room_history_pin = decode_hex(commit.history_pin, "history pin"),
      .modifications = {}});
  return {std::move(compiled), std::move(context)};
}

template <class Form>
Compiled<Form> compile_room(const DataScienceDataRoomV0& room) {
  if (const auto* configuration = std::get_if<DataScienceDataRoomConfiguration>(&room.value)) {
    auto compiled = compile_configuration<NodeModelV0>(*configuration, false);
    auto context = make_context(*configuration, compiled, false);
    return {std::move(compiled.data_room), {}, std::move(context)};
  }
  const auto& interactive = std::get<InteractiveDataScienceDataRoomV0>(room.value);
  auto compiled = compile_configuration<NodeModelV0>(interactive.initial_configuration, true);
  Compiled<Form> out{std::move(compiled.data_room),
                     {},
                     make_context(interactive.initial_configuration, compiled, true)};
  // The context is moved out and put back on each turn, so a commit sees the nodes and
  // participants of the ones before it: the second may build on a node the first added.
  for (const auto& commit : interactive.commits) {
    auto result = compile_commit<Form>(commit, std::move(out.context));
    out.commits.push_back(std::move(result.first));
    out.context = std::move(result.second);
  }
  return out;
}

}  // namespace

RoomCompilation compile(const DataScienceDataRoomV0& room) {
  auto compiled = compile_room<CommitAsBytes>(room);
  return {std::move(compiled.data_room), std::move(compiled.commits), std::move(compiled.context)};
}

CommitCompilation compile(const DataScienceCommitV0& commit, CommitCompileContextV0 context) {
  auto compiled = compile_commit<CommitAsBytes>(commit, std::move(context));
  return {std::move(compiled.first), std::move(compiled.second)};
}

void verify(const DataScienceDataRoomV0& room, const dr::DataRoom& data_room,
            const std::vector<dr::ConfigurationCommit>& commits) {
  auto compiled = recompile([&] { return compile_room<CommitAsValue>(room); });
  // Compares the data room and the whole commit list at once, so a missing or extra commit fails
  // too.
  require_equal(std::pair(data_room, commits),
                std::pair(std::move(compiled.data_room), std::move(compiled.commits)));
}

// The context left by the recompilation is dropped here.
void verify(const DataScienceCommitV0& commit, const dr::ConfigurationCommit& supplied,
            CommitCompileContextV0 context) {
  auto compiled =
      recompile([&] { return compile_commit<CommitAsValue>(commit, std::move(context)); });
  require_equal(supplied, compiled.first);
}

}  // namespace tzr::data_science::v0

namespace tzr::data_science {

// v0's documents are read and written in this unit (shared/document_json.hpp).
template struct shared::DocumentJson<v0::DataScienceDataRoomV0>;
template struct shared::DocumentJson<v0::DataScienceCommitV0>;

}  // namespace tzr::data_science
