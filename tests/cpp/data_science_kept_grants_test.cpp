// Commits whose participant elements are written around the grants the
// history keeps encoded give the bytes of the same commit built as values,
// over the node models whose participant elements differ in shape.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tzr/core/hex.hpp"
#include "tzr/data_science/shared/history.hpp"
#include "tzr/data_science/shared/kept_grants.hpp"
#include "tzr/data_science/v1/data_room.hpp"
#include "tzr/data_science/v4/data_room.hpp"
#include "tzr/data_science/v6/data_room.hpp"
#include "tzr/data_science/v9/data_room.hpp"
#include "tzr/proto/data_room/commit.hpp"

namespace {

namespace ds = tzr::data_science::shared;
namespace dr = tzr::proto::data_room;

ds::ParticipantPermission owner(std::string id) { return {ds::DataOwnerPermission{.node_id = id}}; }
ds::ParticipantPermission analyst(std::string id) { return {ds::AnalystPermission{.node_id = id}}; }
ds::ParticipantPermission manager() { return {ds::ManagerPermission{}}; }

// A leaf (raw, or a table with default contents) of any node model.
template <class NodeT>
NodeT leaf(std::string id, bool table) {
  using Leaf = std::variant_alternative_t<0, decltype(NodeT{}.kind.value)>;
  Leaf leaf{};
  leaf.is_required = true;
  if (table) leaf.kind.value.template emplace<1>();
  NodeT node{};
  node.id = id;
  node.name = "Leaf " + id;
  node.kind.value = std::move(leaf);
  return node;
}

// A computation of the model's first kind, with default contents.
template <class NodeT>
NodeT computation(std::string id) {
  using Computation = std::variant_alternative_t<1, decltype(NodeT{}.kind.value)>;
  NodeT node{};
  node.id = id;
  node.name = "Computation " + id;
  node.kind.value = Computation{};
  return node;
}

// The history a room leaves after its configuration, as the room compile
// sets it up. "twice@x" is listed twice (commits grant to the first entry, a
// commit written against an older state reads the last).
template <class NodeT>
ds::HistoryState<NodeT> room_history() {
  ds::HistoryState<NodeT> history;
  history.participants = {{.user = "owner@x", .permissions = {owner("t"), analyst("q")}},
                          {.user = "twice@x", .permissions = {analyst("q")}},
                          {.user = "manager@x", .permissions = {manager(), owner("t")}},
                          {.user = "twice@x", .permissions = {owner("r")}},
                          {.user = "plain@x", .permissions = {analyst("r")}}};
  for (NodeT node : {leaf<NodeT>("t", true), leaf<NodeT>("r", false), computation<NodeT>("q")}) {
    const std::string id = node.id;
    history.nodes.emplace(id, std::move(node));
  }
  history.interactive = true;
  history.initial_participant_count = history.participants.size();
  history.permission_counts.resize(history.participants.size());
  for (std::size_t entry = 0; entry < history.participants.size(); ++entry) {
    history.note_permission_count(entry, 0);
  }
  history.index_participants();
  return history;
}

const std::vector<std::uint8_t> kRoomId{0xc0, 0xff, 0xee};

// A commit adding the raw leaf `node`, naming `analysts`, written against
// the state `back` commits before `context`'s.
template <class Version>
typename Version::Commit commit(const typename Version::Context& context, std::string node,
                                std::vector<std::string> analysts, std::size_t back) {
  using Commit = typename Version::Commit;
  using Add = std::variant_alternative_t<0, decltype(Commit{}.kind.value)>;
  using NodeT = typename Version::NodeModel::Node;
  Add add{};
  add.node = leaf<NodeT>(node, false);
  add.analysts = std::move(analysts);
  Commit out{};
  out.id = "commit-" + node;
  out.name = "Commit " + node;
  out.enclave_data_room_id = tzr::hex::encode(kRoomId);
  const auto pins = context.all_pins(kRoomId);
  const auto& pin = pins.at(context.state() - back);
  out.history_pin = tzr::hex::encode(pin.data(), pin.size());
  out.kind.value = std::move(add);
  return out;
}

struct Step {
  std::vector<std::string> analysts;
  std::size_t back;  // 0: written against the latest state
};

// Analysts old and new, named twice in one commit, listed twice by the
// room, and commits written against older states: one where an analyst was
// not a participant yet, one against the room itself.
const Step kSteps[] = {
    {{"owner@x", "guest0@x"}, 0},
    {{"owner@x", "owner@x", "twice@x"}, 0},
    {{"manager@x", "guest0@x"}, 0},
    {{"owner@x", "twice@x", "guest0@x"}, 2},
    {{"guest0@x", "plain@x", "guest1@x"}, 0},
    {{"guest1@x", "owner@x", "guest0@x"}, 2},
    {{"twice@x", "manager@x", "owner@x"}, 0},
    {{"owner@x", "manager@x", "guest1@x"}, 7},
    {{"owner@x", "plain@x"}, 0},
};

template <class Version>
void expect_kept_bytes_equal_values(bool after_grants) {
  using Model = typename Version::NodeModel;
  using Context = typename Version::Context;
  Context context = Context::at_end(room_history<typename Model::Node>());
  std::size_t k = 0;
  for (const Step& step : kSteps) {
    SCOPED_TRACE("commit " + std::to_string(k));
    const auto written = commit<Version>(context, "c" + std::to_string(k), step.analysts, step.back);
    if (k % 2 == 1) {
      // A compile whose context is dropped: the next one against `context`
      // takes it back in place, kept grants included.
      (void)ds::compile_pinned_commit<Model, ds::CommitAsBytes>(written, context);
    }
    const auto value = ds::compile_pinned_commit<Model, ds::CommitAsValue>(written, context);
    // Against the same state while the value's context stands after it: a branch.
    auto bytes = ds::compile_pinned_commit<Model, ds::CommitAsBytes>(written, context);
    EXPECT_EQ(bytes.commit, dr::encode_configuration_commit(value.commit));
    context = std::move(bytes.context);
    ++k;
  }
  // The elements were written around kept bytes, not built as values.
  const auto& history = context.extendable();
  for (const std::size_t entry : {0, 1, 2}) {
    SCOPED_TRACE("entry " + std::to_string(entry));
    ASSERT_LT(entry, history.kept_grants.size());
    const auto& kept = history.kept_grants[entry];
    ASSERT_EQ(kept.state(), ds::KeptGrants::State::Kept);
    EXPECT_EQ(kept.covered(), history.participants[entry].permissions.size());
    EXPECT_EQ(kept.id(), "participant_" + history.participants[entry].user);
  }
  // Table report grants after the others, where the model adds them.
  EXPECT_EQ(history.kept_grants[0].after().empty(), !after_grants);
}

TEST(DataScienceKeptGrants, CommitBytesEqualTheValueForm) {
  {
    SCOPED_TRACE("v1: grants in place only");
    expect_kept_bytes_equal_values<tzr::data_science::v1::Version>(false);
  }
  {
    SCOPED_TRACE("v4: table check and report grants after the participant's");
    expect_kept_bytes_equal_values<tzr::data_science::v4::Version>(true);
  }
  {
    SCOPED_TRACE("v6: validation report grants after the participant's");
    expect_kept_bytes_equal_values<tzr::data_science::v6::Version>(true);
  }
  {
    SCOPED_TRACE("v9: table grants right after the owner's");
    expect_kept_bytes_equal_values<tzr::data_science::v9::Version>(false);
  }
}

dr::Permission execute(std::string id) { return {dr::ExecuteComputePermission{.compute_node_id = id}}; }
dr::Permission retrieve(std::string id) {
  return {dr::RetrieveComputeResultPermission{.compute_node_id = id}};
}

TEST(DataScienceKeptGrants, WhereTheGrantGoesMustBeOnePlace) {
  const dr::Permission a = execute("a"), b = retrieve("a"), t = retrieve("t_report");
  const dr::Permission g = execute("g"), h = retrieve("g");
  using List = std::vector<dr::Permission>;
  struct Case {
    const char* label;
    List room, grant, both;
    std::optional<std::size_t> at;
  };
  const Case cases[] = {
      {"no permissions before", {}, {g, h}, {g, h}, 0},
      {"after all", {a, b}, {g, h}, {a, b, g, h}, 2},
      {"before what comes after the grants", {a, b, t}, {g, h}, {a, b, g, h, t}, 2},
      {"before everything", {t}, {g, h}, {g, h, t}, 0},
      {"an empty grant fits anywhere", {a, b}, {}, {a, b}, std::nullopt},
      {"a grant equal to its neighbour fits twice", {a, b}, {b}, {a, b, b}, std::nullopt},
      {"a grant listed twice fits twice", {g, h}, {g, h}, {g, h, g, h}, std::nullopt},
      {"the room's part changed", {a, b}, {g, h}, {b, a, g, h}, std::nullopt},
      {"the grant is not what was inserted", {a, b}, {g, h}, {a, b, h, g}, std::nullopt},
      {"one permission too many", {a, b}, {g}, {a, b, g, h}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(ds::kept_detail::insertion_point(c.room, c.grant, c.both), c.at);
  }
}

TEST(DataScienceKeptGrants, ModificationBytesEqualTheEncodedValue) {
  const std::vector<dr::Permission> basic{{dr::RetrieveDataRoomPermission{}}};
  const std::vector<dr::Permission> grants{execute("q"), retrieve("q"), execute("long" + std::string(200, 'x'))};
  std::vector<std::uint8_t> basic_bytes, grant_bytes;
  ds::append_permissions(basic_bytes, basic);
  ds::append_permissions(grant_bytes, grants);
  const std::array<ds::GrantBytes, 2> parts{basic_bytes, grant_bytes};
  for (const bool added : {true, false}) {
    for (const std::string email : {"a@x", ""}) {
      SCOPED_TRACE(std::string(added ? "add" : "change") + ", e-mail '" + email + "'");
      std::vector<dr::Permission> all = basic;
      all.insert(all.end(), grants.begin(), grants.end());
      dr::ConfigurationElement element{
          .id = email.empty() ? "" : "participant_" + email,
          .element = dr::UserPermission{.email = email,
                                        .permissions = all,
                                        .authentication_method_id = "authentication_method"}};
      dr::ConfigurationModification modification;
      if (added) {
        modification.modification = dr::AddModification{.element = element};
      } else {
        modification.modification = dr::ChangeModification{.element = element};
      }
      const dr::ConfigurationCommit commit{.id = "c", .name = "", .data_room_id = {},
                                           .data_room_history_pin = {},
                                           .modifications = {modification}};
      const dr::ConfigurationCommit header{.id = "c", .name = "", .data_room_id = {},
                                           .data_room_history_pin = {}, .modifications = {}};
      std::vector<std::uint8_t> expected = tzr::proto::encode_message(commit);
      std::vector<std::uint8_t> written = tzr::proto::encode_message(header);
      ds::append_user_permission_modification(written, added, element.id, email, parts,
                                              "authentication_method");
      EXPECT_EQ(written, expected);
    }
  }
}

}  // namespace
