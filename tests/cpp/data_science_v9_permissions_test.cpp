// The participant elements of rooms v9 to v13: grants per role and node kind,
// in order, and the failures that append nothing.

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "data_science_v9_nodes.hpp"
#include "tzr/core/error.hpp"
#include "tzr/data_science/node_models/v9_to_v13/permissions.hpp"

namespace {

namespace ds = tzr::data_science::shared;
namespace v9 = tzr::data_science::v9::shared;
namespace dr = tzr::proto::data_room;

using v9_nodes::computation;
using v9_nodes::leaf;

// Builds the room that the grant tests share, with each node stored under its own id. Both leaf
// kinds are present along with computations whose compiled ids differ in form, so one map serves
// owner and analyst roles as well as the case of an owner of a non-leaf node.
v9::NodeMapV9 room() {
  v9::NodeMapV9 nodes;
  for (auto node : {leaf("raw", false), leaf("tab", true), computation<v9::SqlComputationNode>("q"),
                    computation<v9::MatchingComputationNode>("m"),
                    computation<v9::ScriptingComputationNodeV9>("s"),
                    computation<v9::EnvironmentComputationNode>("env")}) {
    nodes.emplace(node.id, node);
  }
  return nodes;
}

ds::ParticipantPermission owner(std::string id) { return {ds::DataOwnerPermission{std::move(id)}}; }
ds::ParticipantPermission analyst(std::string id) { return {ds::AnalystPermission{std::move(id)}}; }
// Names no node, unlike the other two roles, so its grant does not depend on a lookup in the room.
ds::ParticipantPermission manager() { return {ds::ManagerPermission{}}; }

// "execute x", "retrieve x", "leaf x", "update", "dry run" for the kinds met here.
std::vector<std::string> describe(const std::vector<dr::Permission>& permissions) {
  // The output keeps the order of the permissions and repeats duplicates, which lets the tests
  // compare exact sequences.
  std::vector<std::string> out;
  for (const auto& p : permissions) {
    const auto& v = p.permission;
    if (const auto* e = std::get_if<dr::ExecuteComputePermission>(&v)) {
      out.push_back("execute " + e->compute_node_id);
    } else if (const auto* r = std::get_if<dr::RetrieveComputeResultPermission>(&v)) {
      out.push_back("retrieve " + r->compute_node_id);
    } else if (const auto* l = std::get_if<dr::LeafCrudPermission>(&v)) {
      out.push_back("leaf " + l->leaf_node_id);
    } else if (std::holds_alternative<dr::UpdateDataRoomStatusPermission>(v)) {
      out.push_back("update");
    } else if (std::holds_alternative<dr::DryRunPermission>(v)) {
      out.push_back("dry run");
    } else {
      // An unexpected kind still leaves an entry, so it shows up as a mismatch instead of
      // vanishing from the list.
      out.push_back("other");
    }
  }
  return out;
}

// Runs the roles of one participant against room() and returns the described grants, checking on
// the way that they all end up in a single element.
std::vector<std::string> grants(std::vector<ds::ParticipantPermission> roles) {
  tzr::elements::Elements elements;
  // The dry run permission is passed in separately from the roles. It comes out ahead of the role
  // grants in each expected list below.
  v9::add_participant_permission_configuration_elements(
      ds::Participant{.user = "u@x", .permissions = std::move(roles)}, {{dr::DryRunPermission{}}},
      elements, room());
  EXPECT_EQ(elements.size(), 1U);
  // at() throws if no element was added, so a failed size check above does not lead to an invalid
  // access.
  EXPECT_EQ(elements.at(0).id, "participant_u@x");
  const auto& user = std::get<dr::UserPermission>(elements.at(0).element);
  EXPECT_EQ(user.email, "u@x");
  EXPECT_EQ(user.authentication_method_id, "authentication_method");
  return describe(user.permissions);
}

using Grants = std::vector<std::string>;

TEST(DataScienceV9Permissions, GrantsPerRoleAndKind) {
  // A participant without roles still gets an element, holding just the permission passed in.
  EXPECT_EQ(grants({}), Grants({"dry run"}));
  EXPECT_EQ(grants({owner("raw")}), Grants({"dry run", "leaf raw", "execute raw", "retrieve raw"}));
  // Owning a table leaf reaches four compiled nodes: the leaf itself, the validation, its check
  // and its report. Order matters in the comparison: the validation lists execute first, while
  // check and report list retrieve first.
  EXPECT_EQ(grants({owner("tab")}),
            Grants({"dry run", "leaf tab_leaf", "execute tab_validation", "retrieve tab_validation",
                    "retrieve tab_validation_check", "execute tab_validation_check",
                    "retrieve tab_validation_report", "execute tab_validation_report"}));
  // One environment node compiles to a create and a report node, and the analyst gets execute and
  // retrieve on both.
  EXPECT_EQ(grants({analyst("env")}),
            Grants({"dry run", "execute env_env_create", "retrieve env_env_create",
                    "execute env_env_report", "retrieve env_env_report"}));
  // The grant names the filter node, not the "m_match_node" that dependencies use.
  EXPECT_EQ(grants({analyst("m")}),
            Grants({"dry run", "execute m_match_filter_node", "retrieve m_match_filter_node"}));
  // An analyst of a table leaf reads its validation only.
  EXPECT_EQ(grants({analyst("tab"), analyst("q")}),
            Grants({"dry run", "execute tab_validation", "retrieve tab_validation", "execute q",
                    "retrieve q"}));
  // Grants follow the order of the roles and are not merged, so two manager roles give two
  // "update" entries around the analyst's pair.
  EXPECT_EQ(grants({manager(), analyst("s"), manager()}),
            Grants({"dry run", "update", "execute s_container", "retrieve s_container", "update"}));
}

TEST(DataScienceV9Permissions, UnknownOrNonLeafNodesAppendNothing) {
  // Node "q" exists but is not a leaf, and owning it gives the same message as an absent node. In
  // the last case the manager role comes first and needs no node, so the failure arises after a
  // role that could be granted.
  const struct {
    std::vector<ds::ParticipantPermission> roles;
    std::string message;
  } cases[] = {
      {{owner("q")}, "No node found for 'q'"},
      {{owner("gone")}, "No node found for 'gone'"},
      {{manager(), analyst("gone"), owner("raw")}, "No node found for 'gone'"},
  };
  for (const auto& c : cases) {
    // Starts with one default element, so the size check after the call notices both an added
    // element and a cleared list.
    tzr::elements::Elements elements(1);
    try {
      v9::add_participant_permission_configuration_elements(
          ds::Participant{.user = "u", .permissions = c.roles}, {}, elements, room());
      ADD_FAILURE() << "no error";
    } catch (const tzr::CompileError& e) {
      EXPECT_EQ(e.message(), c.message);
    }
    // Runs after the handler and shows that roles handled before the failing one left nothing
    // behind.
    EXPECT_EQ(elements.size(), 1U);
  }
  tzr::elements::Elements elements;
  // The analyst role on "q" succeeds with room() above; with an empty node map the same role must
  // throw.
  EXPECT_THROW(v9::add_participant_permission_configuration_elements(
                   ds::Participant{.user = "u", .permissions = {analyst("q")}}, {}, elements, {}),
               tzr::CompileError);
}

}  // namespace
