// The debug rendering of room, commit and attestation messages.

#include <gtest/gtest.h>

#include "tzr/proto/data_room/commit.hpp"
#include "tzr/proto/data_room/data_room.hpp"
#include "tzr/proto/debug.hpp"

namespace {

using namespace tzr::proto;
using namespace tzr::proto::data_room;
using namespace tzr::proto::attestation;

// Fixes the style so that each expectation reads as value and text. T is deduced from the
// argument, so a pair has to be passed as a typed RoomAndCommits value and not as a bare braced
// list.
template <class T>
std::string compact(const T& value) {
  return render_debug(value, DebugStyle::Compact);
}
template <class T>
std::string pretty(const T& value) {
  return render_debug(value, DebugStyle::Pretty);
}

using RoomAndCommits = std::pair<DataRoom, std::vector<ConfigurationCommit>>;

TEST(ProtoDebug, CompactForms) {
  // The name appears twice: the outer one names the kind chosen inside the optional, the inner one
  // is the message itself. A message without fields prints as its bare name, with no braces.
  EXPECT_EQ(compact(Permission{DryRunPermission{}}),
            "Permission { permission: Some(DryRunPermission(DryRunPermission)) }");
  // The kind is called Window here while its type is WindowRateLimitingConfig, so the label in the
  // text cannot be taken from the type name.
  EXPECT_EQ(compact(RateLimitingConfig{WindowRateLimitingConfig{60, 5}}),
            "RateLimitingConfig { method: Some(Window(WindowRateLimitingConfig { "
            "time_window_seconds: 60, num_max_executions: 5 })) }");
  // Bytes print as decimal numbers and strings in quotes. The unset protocol and the empty id are
  // still listed, because the rendering shows fields that the encoding would leave out.
  EXPECT_EQ(compact(ComputeNodeBranch{.config = {10, 0, 255},
                                      .dependencies = {"a", "b"},
                                      .output_format = ComputeNodeFormat::Zip}),
            "ComputeNodeBranch { config: [10, 0, 255], dependencies: [\"a\", \"b\"], "
            "output_format: Zip, protocol: None, attestation_specification_id: \"\" }");
  EXPECT_EQ(compact(GovernanceProtocol{StaticDataRoomPolicy{}}),
            "GovernanceProtocol { policy: Some(StaticDataRoomPolicy(StaticDataRoomPolicy)) }");
  EXPECT_EQ(compact(ConfigurationElement{}), "ConfigurationElement { id: \"\", element: None }");
  EXPECT_EQ(compact(Permission{}), "Permission { permission: None }");
  EXPECT_EQ(compact(StaticDataRoomPolicy{}), "StaticDataRoomPolicy");
}

TEST(ProtoDebug, RoomsAndCommits) {
  // A pair has no type name and renders as a plain tuple, with the empty commit list as [].
  const RoomAndCommits static_room{DataRoom{.id = "r"}, {}};
  EXPECT_EQ(compact(static_room),
            "(DataRoom { id: \"r\", name: \"\", description: \"\", governance_protocol: None, "
            "initial_configuration: None }, [])");

  DataRoom room{.name = "n", .governance_protocol = GovernanceProtocol{AffectedDataOwnersApprovePolicy{}}};
  // The optional starts out empty, so emplace has to create the configuration before its elements
  // can be assigned.
  room.initial_configuration.emplace().elements = {
      ConfigurationElement{.id = "leaf",
                           .element = ComputeNode{.node_name = "leaf",
                                                  .node = ComputeNodeLeaf{true}}},
      ConfigurationElement{.id = "m", .element = AuthenticationMethod{.vx_pki = PkiPolicy{{65}}}},
  };
  // The three slots of the authentication method appear in declaration order whether set or not.
  // The certificate byte 65 prints as a number, not as the letter A.
  EXPECT_EQ(compact(room),
            "DataRoom { id: \"\", name: \"n\", description: \"\", governance_protocol: "
            "Some(GovernanceProtocol { policy: Some(AffectedDataOwnersApprovePolicy("
            "AffectedDataOwnersApprovePolicy)) }), initial_configuration: "
            "Some(DataRoomConfiguration { elements: [ConfigurationElement { id: \"leaf\", "
            "element: Some(ComputeNode(ComputeNode { node_name: \"leaf\", rate_limiting: None, "
            "node: Some(Leaf(ComputeNodeLeaf { is_required: true })) })) }, ConfigurationElement "
            "{ id: \"m\", element: Some(AuthenticationMethod(AuthenticationMethod { personal_pki: "
            "None, vx_pki: Some(PkiPolicy { root_certificate_pem: [65] }), dcr_secret: None })) "
            "}] }) }");

  // The middle modification holds no kind. It must keep its place in the list as "modification:
  // None" instead of being dropped.
  const ConfigurationCommit commit{
      .id = "c",
      .data_room_id = {1, 2},
      .modifications = {{AddModification{}}, {}, {DeleteModification{"x"}}}};
  EXPECT_EQ(compact(commit),
            "ConfigurationCommit { id: \"c\", name: \"\", data_room_id: [1, 2], "
            "data_room_history_pin: [], modifications: [ConfigurationModification { "
            "modification: Some(Add(AddModification { element: None })) }, "
            "ConfigurationModification { modification: None }, ConfigurationModification { "
            "modification: Some(Delete(DeleteModification { id: \"x\" })) }] }");
}

TEST(ProtoDebug, Scalars) {
  // 5 has no name to print, so the bare number takes the place of a name such as Zip.
  EXPECT_EQ(compact(ComputeNodeBranch{.output_format = ComputeNodeFormat{5}}),
            "ComputeNodeBranch { config: [], dependencies: [], output_format: 5, protocol: None, "
            "attestation_specification_id: \"\" }");
  // The number behind the enum is signed, so -3 must not turn into a large unsigned value.
  EXPECT_EQ(compact(ComputeNodeBranch{.output_format = ComputeNodeFormat{-3}}),
            "ComputeNodeBranch { config: [], dependencies: [], output_format: -3, protocol: None, "
            "attestation_specification_id: \"\" }");
  // The largest unsigned 64-bit value, 2^64 - 1; printing through a signed type would give -1.
  EXPECT_EQ(compact(ComputeNodeAirlock{.quota_bytes = 18446744073709551615ull}),
            "ComputeNodeAirlock { quota_bytes: 18446744073709551615, airlocked_dependency: \"\" }");
  // isvprodid is 2^32 - 1, the unsigned 32-bit maximum. The JSON field is bytes, so its brace
  // shows as 123 and not as text.
  EXPECT_EQ(compact(AttestationSpecification{AttestationSpecificationIntelDcapMrsigner{
                .accept_debug = true, .isvprodid = 4294967295u, .sigstore_root_olpc_json = {123}}}),
            "AttestationSpecification { attestation_specification: Some(IntelDcapMrsigner("
            "AttestationSpecificationIntelDcapMrsigner { mrsigner: [], dcap_root_ca_der: [], "
            "accept_debug: true, accept_out_of_date: false, accept_configuration_needed: false, "
            "accept_revoked: false, isvprodid: 4294967295, sigstore_root_olpc_json: [123] })) }");
  // A list of byte strings nests its brackets, and an empty entry stays visible as [].
  EXPECT_EQ(compact(AttestationSpecificationAmdSnp{.authorized_chip_ids = {{1, 2}, {}}}),
            "AttestationSpecificationAmdSnp { amd_ark_der: [], measurement: [], "
            "roughtime_pub_key: [], authorized_chip_ids: [[1, 2], []], quillmoor_der: [] }");
}

// Covers which characters are escaped and which pass through. In the last case the literal is
// split after \x7f because a hex escape takes in every hex digit that follows, and the letter e is
// one. The bytes CC 81 are U+0301 and are escaped even after their base letter, while C3 A9 (U+E9)
// stays as it is.
TEST(ProtoDebug, TextEscapes) {
  // DeleteModification has a single string field, so the text around the escaped id is the same in
  // each case.
  const auto rendered_id = [](std::string id) {
    return compact(DeleteModification{std::move(id)});
  };
  EXPECT_EQ(rendered_id("a\"b\\c\nd'e"), "DeleteModification { id: \"a\\\"b\\\\c\\nd'e\" }");
  // The explicit length of 3 is needed: built from the pointer alone, the string would end before
  // its zero byte.
  EXPECT_EQ(rendered_id(std::string("\t\r\0", 3)), "DeleteModification { id: \"\\t\\r\\0\" }");
  // Escape, delete, a combining accent, a printable accented letter, a
  // non-breaking space and a line separator.
  EXPECT_EQ(rendered_id("\x1b\x7f" "e\xcc\x81 \xc3\xa9\xc2\xa0\xe2\x80\xa8"),
            "DeleteModification { id: \"\\u{1b}\\u{7f}e\\u{301} \xc3\xa9\\u{a0}\\u{2028}\" }");
}

// Each nesting level adds four spaces, and each item ends with a comma, the last one included.
// Empty lists, None and messages without fields stay on one line.
TEST(ProtoDebug, PrettyForms) {
  EXPECT_EQ(pretty(ComputeNodeBranch{.config = {10, 0}, .protocol = ComputeNodeProtocol{1}}),
            "ComputeNodeBranch {\n"
            "    config: [\n"
            "        10,\n"
            "        0,\n"
            "    ],\n"
            "    dependencies: [],\n"
            "    output_format: Raw,\n"
            "    protocol: Some(\n"
            "        ComputeNodeProtocol {\n"
            "            version: 1,\n"
            "        },\n"
            "    ),\n"
            "    attestation_specification_id: \"\",\n"
            "}");
  // Some and the kind's name each open a level of their own, so the innermost DryRunPermission
  // sits at 20 spaces, eight deeper than the field that holds it.
  EXPECT_EQ(pretty(UserPermission{.email = "x", .permissions = {Permission{DryRunPermission{}}}}),
            "UserPermission {\n"
            "    email: \"x\",\n"
            "    permissions: [\n"
            "        Permission {\n"
            "            permission: Some(\n"
            "                DryRunPermission(\n"
            "                    DryRunPermission,\n"
            "                ),\n"
            "            ),\n"
            "        },\n"
            "    ],\n"
            "    authentication_method_id: \"\",\n"
            "}");
  // A governance protocol without a policy is still spread over several lines, since it has a
  // field to show, while the absent configuration is a plain None.
  EXPECT_EQ(pretty(RoomAndCommits{DataRoom{.governance_protocol = GovernanceProtocol{}},
                                  {ConfigurationCommit{.data_room_id = {7}}}}),
            "(\n"
            "    DataRoom {\n"
            "        id: \"\",\n"
            "        name: \"\",\n"
            "        description: \"\",\n"
            "        governance_protocol: Some(\n"
            "            GovernanceProtocol {\n"
            "                policy: None,\n"
            "            },\n"
            "        ),\n"
            "        initial_configuration: None,\n"
            "    },\n"
            "    [\n"
            "        ConfigurationCommit {\n"
            "            id: \"\",\n"
            "            name: \"\",\n"
            "            data_room_id: [\n"
            "                7,\n"
            "            ],\n"
            "            data_room_history_pin: [],\n"
            "            modifications: [],\n"
            "        },\n"
            "    ],\n"
            ")");
  // The line break inside the string stays escaped, so content cannot disturb the layout.
  EXPECT_EQ(pretty(DeleteModification{"a\nb"}), "DeleteModification {\n    id: \"a\\nb\",\n}");
}

}  // namespace
