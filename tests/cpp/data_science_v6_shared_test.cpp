// The V6 node model (rooms v6 to v8): its JSON forms, the compiled ids its
// nodes are read and permitted by, the participant elements, and the history
// lookups of its commit compile context.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json_test_util.hpp"
#include "tzr/data_science/shared/node_ids.hpp"
#include "tzr/data_science/node_models/v6_to_v8/history.hpp"
#include "tzr/data_science/node_models/v6_to_v8/node_ids.hpp"
#include "tzr/data_science/node_models/v6_to_v8/permissions.hpp"
#include "wire_test_util.hpp"

namespace {

namespace v6 = tzr::data_science::v6::shared;
namespace ds = tzr::data_science::shared;
using json_test::read_error;
using wire_test::expect_compile_error;

// Drops the position, which starts at the first " at line ". A text without one, such as the "ok"
// that the reader test compares with, comes back whole.
std::string message(std::string text) { return text.substr(0, text.find(" at line ")); }

// One node of every V6 kind, in canonical form.
constexpr std::string_view kNodes =
    R"([{"id":"raw","name":"Raw","kind":{"leaf":{"isRequired":true,"kind":{"raw":{}}}}},)"
    R"({"id":"tab","name":"Table","kind":{"leaf":{"isRequired":false,"kind":{"table":{"columns":[)"
    R"({"name":"c","dataFormat":{"isNullable":false,"dataType":"integer"},)"
    R"("validation":{"formatType":"INTEGER","allowNull":false}}],)"
    R"("validationNode":{"staticContentSpecificationId":"st","pythonSpecificationId":"py",)"
    R"("validation":{}}}}}}},)"
    R"({"id":"q","name":"Q","kind":{"computation":{"kind":{"sql":{"specificationId":"sq",)"
    R"("statement":"SELECT 1","privacyFilter":null,"dependencies":[{"tableName":"t","nodeId":"tab"}]}}}}},)"
    R"({"id":"l","name":"L","kind":{"computation":{"kind":{"sqlite":{)"
    R"("staticContentSpecificationId":"st","sqliteSpecificationId":"sl","statement":"S",)"
    R"("dependencies":[],"enableLogsOnError":true,"enableLogsOnSuccess":false}}}}},)"
    R"({"id":"s","name":"S","kind":{"computation":{"kind":{"scripting":{)"
    R"("staticContentSpecificationId":"st","scriptingSpecificationId":"py",)"
    R"("scriptingLanguage":"python","output":"/output",)"
    R"("mainScript":{"name":"main.py","content":"print(1)\n"},"additionalScripts":[],)"
    R"("dependencies":["raw","tab"],"enableLogsOnError":true,"enableLogsOnSuccess":true,)"
    R"("minimumContainerMemorySize":1024,"extraChunkCacheSizeToAvailableMemoryRatio":0.5}}}}},)"
    R"({"id":"y","name":"Y","kind":{"computation":{"kind":{"syntheticData":{)"
    R"("staticContentSpecificationId":"st","synthSpecificationId":"sy","columns":[],)"
    R"("dependency":"tab","outputOriginalDataStatistics":false,"epsilon":0.5,)"
    R"("enableLogsOnError":true,"enableLogsOnSuccess":true}}}}},)"
    R"({"id":"k","name":"K","kind":{"computation":{"kind":{"s3Sink":{"specificationId":"s3",)"
    R"("endpoint":"e","region":"r","credentialsDependencyId":"raw","uploadDependencyId":"q",)"
    R"("s3Provider":"Aws"}}}}},)"
    R"({"id":"m","name":"M","kind":{"computation":{"kind":{"match":{)"
    R"("staticContentSpecificationId":"st","specificationId":"py","output":"/output",)"
    R"("dependencies":["raw","tab"],"config":"{}","enableLogsOnError":true,)"
    R"("enableLogsOnSuccess":false}}}}},)"
    R"({"id":"p","name":"P","kind":{"computation":{"kind":{"post":{"specificationId":"po",)"
    R"("dependency":"q","useMockBackend":false}}}}},)"
    R"({"id":"v","name":"V","kind":{"computation":{"kind":{"preview":{"dependency":"q",)"
    R"("quotaBytes":18446744073709551615}}}}},)"
    R"({"id":"i","name":"I","kind":{"computation":{"kind":{"importConnector":{)"
    R"("kind":{"aws":{"objectKey":null,"bucket":"b","region":"eu-west-1"}},)"
    R"("credentialsDependency":"raw","specificationId":"dm"}}}}},)"
    R"({"id":"x","name":"X","kind":{"computation":{"kind":{"exportConnector":{)"
    R"("kind":{"aws":{"objectKey":"o","bucket":"b","region":"eu-west-1"}},)"
    R"("credentialsDependency":"raw","specificationId":"dm",)"
    R"("dependency":{"name":"q","exportType":{"zipSingleFile":"f.csv"}}}}}}},)"
    R"({"id":"d","name":"D","kind":{"computation":{"kind":{"datasetSink":{"input":{)"
    R"("dependency":"q","datasetName":"ds","inputDataType":{"zip":{"files":["a","a"]}}},)"
    R"("encryptionKeyDependency":{"dependency":"raw","isKeyHexEncoded":true},)"
    R"("specificationId":"sk","datasetImportId":null}}}}}])";

// Indexes the nodes of kNodes by id for the lookup tests. The ids there are all different, so each
// node gets its own entry.
v6::NodeMapV6 node_map() {
  v6::NodeMapV6 nodes;
  for (auto& node : v6::read_nodes_v6_json(kNodes)) {
    // The id is copied out first, because the node that owns it is moved into the map by the next
    // call.
    const std::string id = node.id;
    nodes.emplace(id, std::move(node));
  }
  return nodes;
}

TEST(DataScienceV6Model, EveryKindWritesBackUnchanged) {
  const auto nodes = v6::read_nodes_v6_json(kNodes);
  // Two leaf kinds and eleven computation kinds. This is an ASSERT because the test later indexes
  // element 9, which must exist.
  ASSERT_EQ(nodes.size(), 13u);
  // Compares byte for byte, so the test also fixes key order, explicit nulls, the fraction 0.5 and
  // the largest u64 quota.
  EXPECT_EQ(tzr::json::to_string(nodes), kNodes);
  const std::vector<std::uint8_t> bytes(kNodes.begin(), kNodes.end());
  // The overload that takes bytes must give the same nodes as the one that takes text.
  EXPECT_EQ(v6::read_nodes_v6_json(std::span<const std::uint8_t>(bytes)), nodes);
  // A copy shares nothing: changing it leaves the original as it was.
  auto copy = nodes;
  // Element 9 is the preview node "v", so asking for its computation alternative succeeds; on a
  // leaf, std::get would throw. The change is made two levels down, where a copy that only
  // duplicated the outer object would still share state with the original.
  std::get<v6::ComputationNodeV6>(copy[9].kind.value).kind.value =
      v6::PreviewComputationNode{.dependency = "raw", .quota_bytes = 0};
  // Both checks are needed: the first shows that the change took effect and that equality looks
  // into nested values, the second that the original still writes its old text.
  EXPECT_NE(copy, nodes);
  EXPECT_EQ(tzr::json::to_string(nodes), kNodes);
}

// Three different spellings of one node must all be written as the same canonical text.
TEST(DataScienceV6Model, NodeForms) {
  constexpr std::string_view kind =
      R"({"computation":{"kind":{"preview":{"dependency":"a","quotaBytes":0}}}})";
  const std::string canonical =
      std::string(R"({"id":"n","name":"N","kind":)") + std::string(kind) + "}";
  // The first input has its keys in reverse order. The second adds unknown keys at three levels,
  // "description" on the node, "more" in the computation and "extra" in the preview, and all are
  // skipped. The third gives the node as an array of id, name and kind.
  const std::string inputs[] = {
      std::string(R"({"kind":)") + std::string(kind) + R"(,"name":"N","id":"n"})",
      std::string(
          R"({"description":"x","id":"n","name":"N","kind":{"computation":{"kind":{"preview":{"quotaBytes":0,"extra":[1],"dependency":"a"}},"more":1}}})"),
      std::string(R"(["n","N",)") + std::string(kind) + "]",
  };
  for (const auto& input : inputs) {
    EXPECT_EQ(v6::write_node_v6_json(v6::read_node_v6_json(input)), canonical) << input;
  }
}

TEST(DataScienceV6Model, ReaderErrors) {
  const std::string preview = R"({"preview":{"dependency":"a","quotaBytes":0}})";
  // Holds std::string rather than views because some rows are built by joining pieces around
  // `preview`. A view of such a temporary would dangle once the table was built.
  struct Case {
    std::string text;
    std::string expected;
  };
  // The first problem met while reading wins. A kind of "leaf" is refused for its shape although
  // the name is missing too, and {"leaf":{},"computation":{}} fails on the empty leaf before the
  // second key is reached. Missing fields are looked for only after the object closes, so a
  // repeated id is reported as a duplicate and not as a missing name or kind.
  const Case cases[] = {
      {R"(["n","N"])", "invalid length 2, expected struct NodeV6 with 3 elements"},
      {R"(["n","N",{"leaf":{"isRequired":true,"kind":{"raw":{}}}},1])", "trailing characters"},
      {R"({"id":"n","kind":"leaf"})", "invalid type: unit variant, expected newtype variant"},
      {R"({"id":"n","kind":{"leaf":{},"computation":{}}})", "missing field `isRequired`"},
      {R"({"kind":{"computation":{"kind":)" + preview + R"(}}})", "missing field `id`"},
      {R"({"id":"n","kind":{"computation":{"kind":)" + preview + R"(}}})", "missing field `name`"},
      {R"({"id":"n","id":"m"})", "duplicate field `id`"},
      {"7", "invalid type: integer `7`, expected struct NodeV6"},
      {R"({"id":"n","name":"N","kind":{"computation":[]}})",
       "invalid length 0, expected struct ComputationNodeV6 with 1 element"},
      {R"({"id":"n","name":"N","kind":{"computation":{"kind":{"environment":{}}}}})",
       "unknown variant `environment`, expected one of `sql`, `sqlite`, `scripting`, "
       "`syntheticData`, `s3Sink`, `match`, `post`, `preview`, `importConnector`, "
       "`exportConnector`, `datasetSink`"},
      {R"({"id":"n","name":"N","kind":{"computation":{"kind":"preview"}}})",
       "invalid type: unit variant, expected newtype variant"},
      {R"({"id":"n","name":"N","kind":{"computation":{"kind":{"preview":{"dependency":"a","quotaBytes":-1}}}}})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"id":"n","name":"N","kind":{"computation":{"kind":{"preview":{"dependency":"a","quotaBytes":18446744073709551616}}}}})",
       ""},
      {R"({"id":"n","name":"N","kind":{"computation":{"kind":{"preview":["a"]}}}})",
       "invalid length 1, expected struct PreviewComputationNode with 2 elements"},
  };
  for (const auto& c : cases) {
    const std::string got = message(read_error<v6::NodeV6>(c.text));
    // A row with no expected text does not fix the wording. It only requires that the read did not
    // end in "ok", which is how the quota of 2^64, one past the u64 range, is checked.
    if (c.expected.empty()) {
      EXPECT_NE(got, "ok") << c.text;
    } else {
      EXPECT_EQ(got, c.expected) << c.text;
    }
  }
}

TEST(DataScienceV6NodeIds, EachKindNamesItsCompiledElements) {
  const auto nodes = node_map();
  // What one node id of the model must turn into: its main compiled id, any further ids that a
  // dependent needs, the id that permissions refer to, and the leaf id if there is one.
  struct Case {
    std::string id;
    std::string main;
    std::vector<std::string> extra;
    // Kept apart from the main id because a match node differs: dependents read m_match_node,
    // while permissions name m_match_filter_node.
    std::string permission;
    // Holds a value for the two leaf kinds only; computation nodes have no leaf id.
    std::optional<std::string> leaf;
  };
  // A table is the widest case: "tab" is read through tab_validation, also needs
  // tab_validation_check, and stores its data under tab_leaf. The sqlite, scripting and synthetic
  // data kinds add the suffix _container. The raw leaf and the remaining computations use their
  // own id unchanged.
  const Case cases[] = {
      {"raw", "raw", {}, "raw", "raw"},
      {"tab", "tab_validation", {"tab_validation_check"}, "tab_validation", "tab_leaf"},
      {"q", "q", {}, "q", std::nullopt},
      {"l", "l_container", {}, "l_container", std::nullopt},
      {"s", "s_container", {}, "s_container", std::nullopt},
      {"y", "y_container", {}, "y_container", std::nullopt},
      {"k", "k", {}, "k", std::nullopt},
      {"m", "m_match_node", {}, "m_match_filter_node", std::nullopt},
      {"p", "p", {}, "p", std::nullopt},
      {"v", "v", {}, "v", std::nullopt},
      {"i", "i", {}, "i", std::nullopt},
      {"x", "x", {}, "x", std::nullopt},
      {"d", "d", {}, "d", std::nullopt},
  };
  for (const auto& c : cases) {
    // Adds the node id to any failure in this pass, since the checks below share their line
    // numbers across all rows.
    SCOPED_TRACE(c.id);
    const v6::DependencyNodeIds expected{.main_node_id = c.main, .extra_node_ids = c.extra};
    EXPECT_EQ(v6::get_enclave_dependency_node_id_from_node(nodes.at(c.id)), expected);
    // Looking a node up by id in the map must agree with asking the node directly.
    EXPECT_EQ(v6::get_enclave_dependency_node_ids(c.id, nodes), expected);
    EXPECT_EQ(v6::get_enclave_dependency_node_id_from_node_permissions(nodes.at(c.id)),
              c.permission);
    EXPECT_EQ(v6::get_enclave_leaf_node_id(c.id, nodes), c.leaf);
  }
  // The id lookups are case sensitive and answer an unknown id with nullopt, so callers have to
  // test the result. The name lookup below raises a compile error instead.
  EXPECT_EQ(v6::get_enclave_dependency_node_ids("TAB", nodes), std::nullopt);
  EXPECT_EQ(v6::get_enclave_leaf_node_id("nope", nodes), std::nullopt);
  // Returns the display name, "Table", and not the id or a compiled id.
  EXPECT_EQ(v6::get_dependency_node_name("tab", nodes), "Table");
  expect_compile_error([&] { v6::get_dependency_node_name("Tab", nodes); }, "Node not found");
}

TEST(DataScienceV6NodeIds, DependencyListsKeepEveryIdInOrder) {
  const auto nodes = node_map();
  // Starts with an entry to show that resolved ids are appended and that what the caller already
  // had stays in front.
  std::vector<std::string> list = {"first"};
  // Each "tab" adds two ids to the list and "q" adds one, so the list grows from one entry to six.
  // The repeated "tab" is not merged with the first.
  const auto pairs = v6::resolve_dependency_node_ids({"tab", "q", "tab"}, nodes, list);
  EXPECT_EQ(list, (std::vector<std::string>{"first", "tab_validation", "tab_validation_check", "q",
                                            "tab_validation", "tab_validation_check"}));
  // The returned pairs map each requested id to its main compiled id only, one pair per request
  // and in the same order. The extra ids are found in the list alone.
  EXPECT_EQ(pairs, (std::vector<std::pair<std::string, std::string>>{
                       {"tab", "tab_validation"}, {"q", "q"}, {"tab", "tab_validation"}}));
  std::vector<std::string> partial;
  expect_compile_error(
      [&] {
        v6::resolve_dependency_node_ids({"raw", "gone"}, nodes, partial);
      },
      "Node not found");
  // "raw" was appended before "gone" failed, and it stays. A caller that catches the error must
  // not treat the list as unchanged.
  EXPECT_EQ(partial, std::vector<std::string>{"raw"});
  // With nothing to resolve, an empty node map is no error.
  EXPECT_TRUE(v6::resolve_dependency_node_ids({}, v6::NodeMapV6{}, partial).empty());

  // Each entry keeps the model's node id beside the compiled ids, and its mapping ties the table
  // name to the main id: t1 reads tab_validation and t2 reads raw.
  const auto entries = v6::construct_table_dependency_mappings(
      {{.table_name = "t1", .node_id = "tab"}, {.table_name = "t2", .node_id = "raw"}}, nodes);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].node_id, "tab");
  EXPECT_EQ(entries[0].ids.extra_node_ids, std::vector<std::string>{"tab_validation_check"});
  EXPECT_EQ(entries[0].mapping.table, "t1");
  EXPECT_EQ(entries[0].mapping.dependency, "tab_validation");
  EXPECT_EQ(entries[1].mapping.dependency, "raw");
  EXPECT_TRUE(v6::construct_table_dependency_mappings({}, v6::NodeMapV6{}).empty());
  // The first mapping resolves and the second does not, so the whole call fails. Unlike
  // resolve_dependency_node_ids, this error quotes the id that was not found.
  expect_compile_error(
      [&] {
        v6::construct_table_dependency_mappings(
            {{.table_name = "t1", .node_id = "raw"}, {.table_name = "t2", .node_id = "x?"}}, nodes);
      },
      "No node found for 'x?'");
}

// A sink input has room for one dependency, so a table contributes tab_validation and its extra
// tab_validation_check does not appear. An empty dataset name is accepted.
TEST(DataScienceV6NodeIds, SinkInputReadsTheMainIdOnly) {
  const auto nodes = node_map();
  const auto input = v6::try_into_sink_input_v6(
      {.dependency = "tab", .dataset_name = "", .input_data_type = {v6::InputDataType::Raw{}}},
      nodes);
  EXPECT_EQ(input.dependency, "tab_validation");
  expect_compile_error(
      [&] {
        v6::try_into_sink_input_v6({.dependency = "no",
                                    .dataset_name = "d",
                                    .input_data_type = {v6::InputDataType::Raw{}}},
                                   nodes);
      },
      "No node found for 'no'");
}

namespace dr = tzr::proto::data_room;

// This builder and the two after it make the expected compiled permissions. They take compiled ids
// such as "tab_validation", not ids of the model.
dr::Permission retrieve(std::string id) {
  return {dr::RetrieveComputeResultPermission{.compute_node_id = std::move(id)}};
}
dr::Permission execute(std::string id) {
  return {dr::ExecuteComputePermission{.compute_node_id = std::move(id)}};
}
// Names the leaf element that holds the data, so for a table the argument is "tab_leaf".
dr::Permission crud(std::string id) {
  return {dr::LeafCrudPermission{.leaf_node_id = std::move(id)}};
}
// The role builders are the input side of the tests. They take ids of the node model, and the code
// under test turns these into compiled ids.
ds::ParticipantPermission owner(std::string id) {
  return {ds::DataOwnerPermission{.node_id = std::move(id)}};
}
ds::ParticipantPermission analyst(std::string id) {
  return {ds::AnalystPermission{.node_id = std::move(id)}};
}
// The only role here without a node id, which matters where the failure test below reads the id
// from a role.
ds::ParticipantPermission manager() { return {ds::ManagerPermission{}}; }

TEST(DataScienceV6Permissions, RolesThenValidationGrants) {
  const auto nodes = node_map();
  // Whatever this returns, the same list is passed in and then expected at the front of the user's
  // permissions.
  const std::vector<dr::Permission> basic = ds::get_basic_permissions(false, true);
  struct Case {
    const char* label;
    std::vector<ds::ParticipantPermission> roles;
    std::vector<dr::Permission> granted;
  };
  const dr::Permission status{dr::UpdateDataRoomStatusPermission{}};
  // Grants follow the order of the roles, with execute before retrieve. An owned table also gives
  // access to its check and report nodes, but those grants come after the grants of all roles,
  // which is why they stand behind the manager's status permission, and there retrieve comes
  // first. An analyst of the same table gets none of them. Nothing is merged, so two manager roles
  // give the status permission twice.
  const Case cases[] = {
      {"no roles", {}, {}},
      {"owner of a table, analyst of a match, manager",
       {owner("tab"), analyst("m"), manager()},
       {crud("tab_leaf"), execute("tab_validation"), retrieve("tab_validation"),
        execute("m_match_filter_node"), retrieve("m_match_filter_node"), status,
        retrieve("tab_validation_check"), execute("tab_validation_check"),
        retrieve("tab_validation_report"), execute("tab_validation_report")}},
      {"owner of a raw leaf", {owner("raw")}, {crud("raw"), execute("raw"), retrieve("raw")}},
      {"analyst of a table gets no validation grants",
       {analyst("tab")},
       {execute("tab_validation"), retrieve("tab_validation")}},
      {"container kinds and the rest",
       {analyst("l"), analyst("s"), analyst("y"), analyst("v"), analyst("d")},
       {execute("l_container"), retrieve("l_container"), execute("s_container"),
        retrieve("s_container"), execute("y_container"), retrieve("y_container"), execute("v"),
        retrieve("v"), execute("d"), retrieve("d")}},
      {"manager twice", {manager(), manager()}, {status, status}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh list per case, so that exactly one element is expected and it sits at index 0.
    tzr::elements::Elements elements;
    v6::add_participant_permission_configuration_elements(
        {.user = "a@x.org", .permissions = c.roles}, basic, elements, nodes);
    ASSERT_EQ(elements.size(), 1u);
    // The element id is "participant_" followed by the user's name as given.
    EXPECT_EQ(elements[0].id, "participant_a@x.org");
    const auto& user = std::get<dr::UserPermission>(elements[0].element);
    EXPECT_EQ(user.email, "a@x.org");
    EXPECT_EQ(user.authentication_method_id, "authentication_method");
    // The comparison covers order as well as content: the basic permissions first, then the grants
    // of the row.
    std::vector<dr::Permission> expected = basic;
    expected.insert(expected.end(), c.granted.begin(), c.granted.end());
    EXPECT_EQ(user.permissions, expected);
  }
}

// Three ways to fail: "q" exists but is a computation and so cannot have a data owner, "gone" does
// not exist, and "Raw" is the name of a node whose id is "raw". All three give the same message.
TEST(DataScienceV6Permissions, UnknownOrNonLeafNodesLeaveTheListAsItWas) {
  const auto nodes = node_map();
  for (const auto& roles : {std::vector{manager(), owner("q")}, std::vector{analyst("gone")},
                            std::vector{owner("Raw")}}) {
    tzr::elements::Elements elements;
    // The failing role is the last one in each list, so its node id is the one the message must
    // quote.
    const std::string id = std::visit(
        [](const auto& r) {
          // The visitor is compiled for every role type, and the manager role has no node_id
          // member. The requires check keeps that access out of its instantiation.
          if constexpr (requires { r.node_id; })
            return r.node_id;
          else
            return std::string();
        },
        roles.back().value);
    expect_compile_error(
        [&] {
          v6::add_participant_permission_configuration_elements({.user = "u", .permissions = roles},
                                                                {}, elements, nodes);
        },
        "No node found for '" + id + "'");
    // In the first list the manager role is valid and comes before the failure, yet nothing was
    // added. The element may be appended only once all roles have been resolved.
    EXPECT_TRUE(elements.empty());
  }
}

// Fills the commit type parameter of the context. It can be empty because the lookups tested here
// read only the history.
struct Commit {};

// Builds a room with two commits and checks which pins it knows and what each participant held at
// each pin.
TEST(DataScienceV6History, PinsAndParticipantsAtThem) {
  using Context = v6::CommitCompileContextV6<Commit>;
  ds::HistoryState<v6::NodeV6> history;
  // alice starts with one grant; the first commit gives her a second and adds
  // bob. carol is listed twice by the room: she reads as her last entry.
  history.participants = {{.user = "alice", .permissions = {manager(), analyst("q")}},
                          {.user = "carol", .permissions = {analyst("q")}},
                          {.user = "carol", .permissions = {manager()}},
                          {.user = "bob", .permissions = {analyst("q")}}};
  // One list per participant, in the same order as above. An entry says how many of that
  // participant's permissions hold from a state onward, where state 0 is the initial room and
  // state 1 follows the first commit. Alice's {0,1},{1,2} therefore means only manager at first,
  // then manager and analyst.
  history.permission_counts = {{{.state = 0, .count = 1}, {.state = 1, .count = 2}},
                               {{.state = 0, .count = 1}},
                               {{.state = 0, .count = 1}},
                               {{.state = 1, .count = 1}}};
  // The first three entries, alice and the two for carol, were there from the start. Bob is the
  // fourth, so he appears only where the participant count is 4, after the first commit.
  history.initial_participant_count = 3;
  // Called after the participant list is complete, because it indexes the entries that are present
  // at that moment.
  history.index_participants();
  ds::HistoryPin first{};
  // The pins are filled with different bytes so that each commit can be recognised by its own pin.
  first.fill(7);
  ds::HistoryPin second{};
  second.fill(9);
  history.commits = {{.history_pin = first, .digest = {}, .participant_count = 4},
                     {.history_pin = second, .digest = {}, .participant_count = 4}};
  // The history is moved into the context and must not be used afterwards; the checks below go
  // through the context.
  const Context context = Context::at_end(std::move(history));
  const std::vector<std::uint8_t> room = {1, 2, 3};
  // The initial state has no commit to carry a pin, so its pin is the SHA-256 of the room's bytes.
  const ds::HistoryPin initial = ds::sha256(room);
  // The initial pin comes first, then the pins of the commits in their order.
  EXPECT_EQ(v6::all_pins(context, room), (std::vector<ds::HistoryPin>{initial, first, second}));
  // Even without commits there is one pin, the hash of the room bytes, here of no bytes at all.
  EXPECT_EQ(v6::all_pins(Context{}, {}), std::vector<ds::HistoryPin>{ds::sha256({})});

  // Takes a span rather than a HistoryPin so that pins of the wrong length can be passed in below.
  auto at = [&](std::span<const std::uint8_t> pin, const std::string& user) {
    return v6::participant_at_history_pin(context, room, pin, user);
  };
  // At the initial state alice's count is 1, so only the first of her two permissions is returned.
  EXPECT_EQ(at(initial, "alice")->permissions, std::vector{manager()});
  // A known pin with a user who had not joined yet gives nullopt, not an error.
  EXPECT_EQ(at(initial, "bob"), std::nullopt);
  EXPECT_EQ(at(first, "alice")->permissions, (std::vector{manager(), analyst("q")}));
  // Bob's last count was set at state 1. Nothing replaces it at the second commit, so it still
  // holds there.
  EXPECT_EQ(at(second, "bob")->permissions, std::vector{analyst("q")});
  // User names are matched with case, so "Bob" is not "bob".
  EXPECT_EQ(at(second, "Bob"), std::nullopt);
  // The later of carol's two entries wins at the initial state and at the last one; the
  // permissions of the two are not joined.
  EXPECT_EQ(at(initial, "carol")->permissions, std::vector{manager()});
  EXPECT_EQ(at(second, "carol")->permissions, std::vector{manager()});

  // One byte missing and one byte too many: a pin has to match in full, so a prefix of a known pin
  // or a known pin with a zero added is not accepted.
  const std::vector<std::uint8_t> short_pin(initial.begin(), initial.end() - 1);
  std::vector<std::uint8_t> long_pin(initial.begin(), initial.end());
  long_pin.push_back(0);
  // This pin has the right length but is the hash of different room bytes, so it belongs to no
  // state of this room.
  const ds::HistoryPin other_room = ds::sha256(std::vector<std::uint8_t>{1, 2});
  for (std::span<const std::uint8_t> pin :
       {std::span<const std::uint8_t>(short_pin), std::span<const std::uint8_t>(long_pin),
        std::span<const std::uint8_t>(other_room)}) {
    // Alice exists at every state of this room, so the error can only come from the pin. An
    // unknown pin raises an error, where an unknown user gives nullopt.
    expect_compile_error([&] { at(pin, "alice"); },
                         "History pin does not refer to an existing history");
  }
}

}  // namespace
