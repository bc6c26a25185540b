// The platform's messages: their exact encodings, the merge rules on decoding,
// presence, and structural equality.

#include <gtest/gtest.h>

#include "tools/proto_test_util.hpp"
#include "tzr/proto/codec.hpp"
#include "tzr/proto/data_room/commit.hpp"
#include "tzr/proto/data_room/data_room.hpp"
#include "tzr/proto/workers/container.hpp"
#include "tzr/proto/workers/data_movement.hpp"
#include "tzr/proto/workers/sql.hpp"
#include "tzr/proto/workers/static_content.hpp"
#include "tzr/proto/workers/synth_data.hpp"
#include "tzr/proto/zel_driver/request.hpp"
#include "tzr/proto/zel_driver/response.hpp"

namespace {

using namespace tzr::proto;
using namespace tzr::proto::data_room;
using proto_test::concat;
using proto_test::decode_failure;
using proto_test::hex;
using proto_test::to_hex;

// Start of the text expected from decode_failure. After it come "Message.field: " pairs, innermost
// first, and then the cause.
const std::string kPrefix = "failed to decode Protobuf message: ";

// Puts the varint length in front of a body, because encode_message returns the bare fields while
// decode_with_length_prefix expects a length first. A body of 14 bytes gets the prefix 0E, one of
// 128 bytes gets 80 01.
Bytes framed(const Bytes& body) {
  // The writer receives a bare pointer and no size, so the buffer must already have the exact
  // length of the varint.
  Bytes prefix(varint_size(body.size()));
  Writer w{prefix.data()};
  w.varint(body.size());
  return concat(prefix, body);
}

// Sets the id and leaves the choice empty, so the element encodes as one string field: id "e"
// gives 0A 01 65.
ConfigurationElement element_without_kind(std::string id) { return {.id = std::move(id)}; }

// ---------------------------------------------------------------------------
// Rooms and elements.

TEST(ProtoRoom, Encodings) {
  DataRoom room{.id = "r", .governance_protocol = GovernanceProtocol{StaticDataRoomPolicy{}},
                .initial_configuration = DataRoomConfiguration{{element_without_kind("e")}}};
  // 0E counts the 14 bytes that follow. 0A 01 72 is the id "r", 22 02 0A 00 the protocol with an
  // empty static policy, and 2A 05 0A 03 0A 01 65 the configuration holding one element with id
  // "e".
  EXPECT_EQ(to_hex(encode_data_room(room)), "0E 0A 01 72 22 02 0A 00 2A 05 0A 03 0A 01 65");
  EXPECT_EQ(decode_data_room_message(encode_data_room(room)), room);

  // Present but empty parts are written: a configuration without elements, a
  // protocol without policy, an element with no id and no kind.
  EXPECT_EQ(to_hex(encode_message(DataRoom{.initial_configuration = DataRoomConfiguration{}})),
            "2A 00");
  EXPECT_EQ(to_hex(encode_message(DataRoom{.governance_protocol = GovernanceProtocol{}})), "22 00");
  EXPECT_EQ(to_hex(encode_message(
                DataRoom{.governance_protocol = GovernanceProtocol{AffectedDataOwnersApprovePolicy{}}})),
            "22 02 12 00");
  // Entries of a repeated field are written even when they are wholly default. Without the 0A 00
  // the list would come back one element shorter.
  EXPECT_EQ(to_hex(encode_message(DataRoomConfiguration{{ConfigurationElement{}}})), "0A 00");
  EXPECT_EQ(decode_with_length_prefix<DataRoomConfiguration>(hex("02 0A 00")),
            DataRoomConfiguration{{ConfigurationElement{}}});
}

TEST(ProtoRoom, MergeRules) {
  // Fields in descending tag order read the same and write back ascending.
  const Bytes descending = hex("0E 2A 05 0A 03 0A 01 65 22 02 0A 00 0A 01 72");
  // The key byte is the tag times 8 plus the wire type, so 2A, 22 and 0A are the length-delimited
  // tags 5, 4 and 1.
  const DataRoom room = decode_data_room_message(descending);
  EXPECT_EQ(to_hex(encode_data_room(room)), "0E 0A 01 72 22 02 0A 00 2A 05 0A 03 0A 01 65");

  // Two configurations merge: elements of the second follow the first.
  const DataRoom merged =
      decode_data_room_message(hex("11 2A 05 0A 03 0A 01 61 2A 08 0A 00 0A 04 0A 02 63 63"));
  // The assertions stop the test before an empty optional is dereferenced or a short list is
  // indexed. The message's 17 bytes hold one configuration with "a" (7 bytes) and one with an
  // empty element and "cc" (10 bytes).
  ASSERT_TRUE(merged.initial_configuration);
  const auto& elements = merged.initial_configuration->elements;
  ASSERT_EQ(elements.size(), 3u);
  EXPECT_EQ(elements[0].id, "a");
  EXPECT_EQ(elements[1].id, "");
  EXPECT_EQ(elements[2].id, "cc");

  // The last policy on the wire wins.
  EXPECT_EQ(decode_data_room_message(hex("08 22 02 0A 00 22 02 12 00")).governance_protocol,
            GovernanceProtocol{AffectedDataOwnersApprovePolicy{}});

  // An element's compute node followed by a user permission ends as the
  // permission; two compute nodes merge into one.
  const auto element = [](const char* body) {
    // The body passed in must bring its own length byte, unlike in the compute node and permission
    // tests below, where the helper adds it.
    return decode_with_length_prefix<ConfigurationElement>(hex(body));
  };
  // 12 is the compute node's key and 22 the user permission's. Nothing of the name "nn" may remain
  // once the other kind has been read.
  EXPECT_EQ(element("0C 12 04 0A 02 6E 6E 22 04 0A 02 75 75").element,
            (decltype(ConfigurationElement::element){UserPermission{.email = "uu"}}));
  // The second node carries just an empty leaf, so the name from the first survives and the leaf
  // is added. The outer parentheses keep the comma inside the braces from splitting the macro's
  // arguments.
  EXPECT_EQ(element("0A 12 04 0A 02 6E 6E 12 02 12 00").element,
            (decltype(ConfigurationElement::element){ComputeNode{.node_name = "nn", .node = ComputeNodeLeaf{}}}));
}

TEST(ProtoComputeNode, Encodings) {
  const ComputeNode node{
      .node_name = "n",
      .rate_limiting = RateLimitingConfig{WindowRateLimitingConfig{60, 5}},
      .node = ComputeNodeLeaf{true}};
  // The leaf is 12 02 08 01. Rate limiting follows as tag 5 with the window inside it as tag 1: 3C
  // is 60 seconds and 05 the number of executions.
  EXPECT_EQ(to_hex(encode_message(node)), "0A 01 6E 12 02 08 01 2A 06 0A 04 08 3C 10 05");

  // The kind is written before rate limiting, whatever its tag.
  const ComputeNode airlock{.rate_limiting = RateLimitingConfig{},
                            .node = ComputeNodeAirlock{.quota_bytes = 1ull << 40,
                                                       .airlocked_dependency = "d"}}; 
  const Bytes airlock_bytes = encode_message(airlock);
  // The airlock has tag 6 and rate limiting tag 5, yet 32 comes before 2A. The quota 2^40 takes
  // six varint bytes: five with seven zero bits each cover 35 bits, and the last, 20, sets bit 5
  // above them.
  EXPECT_EQ(to_hex(airlock_bytes), "32 0A 08 80 80 80 80 80 20 12 01 64 2A 00");
  // Reading does not depend on that order: these bytes and the same fields in ascending tag order
  // give equal nodes.
  EXPECT_EQ(decode_with_length_prefix<ComputeNode>(framed(airlock_bytes)), airlock);
  EXPECT_EQ(decode_with_length_prefix<ComputeNode>(framed(hex("2A 00 32 0A 08 80 80 80 80 80 20 12 01 64"))),
            airlock);

  // A node without a kind encodes to nothing, while a chosen leaf leaves its key and a zero
  // length. The leaf's false flag is not written, so presence of the kind is all that 12 00
  // carries.
  EXPECT_EQ(to_hex(encode_message(ComputeNode{})), "");
  EXPECT_EQ(to_hex(encode_message(ComputeNode{.node = ComputeNodeLeaf{}})), "12 00");
  EXPECT_EQ(to_hex(encode_message(ComputeNode{.node = ComputeNodeParameter{true}})), "22 02 08 01");
  // The protocol is optional, so being present is recorded even though its version 0 is left out
  // of the body.
  EXPECT_EQ(to_hex(encode_message(ComputeNodeBranch{.protocol = ComputeNodeProtocol{}})), "22 00");
  // The number behind the enum goes out as a plain varint under tag 3.
  EXPECT_EQ(to_hex(encode_message(ComputeNodeBranch{.output_format = ComputeNodeFormat{7}})),
            "18 07");
  // The empty dependency is written as 12 00 because it is a list entry; an empty single string,
  // such as an unset attestation id, would be omitted.
  EXPECT_EQ(to_hex(encode_message(ComputeNodeBranch{.config = {1}, .dependencies = {"", "b"},
                                                    .output_format = ComputeNodeFormat::Zip,
                                                    .protocol = ComputeNodeProtocol{2},
                                                    .attestation_specification_id = "s"})),
            "0A 01 01 12 00 12 01 62 18 01 22 02 08 02 2A 01 73");
}

TEST(ProtoComputeNode, MergeRules) {
  // Adds the length itself, so the cases below give bare field bytes.
  const auto node = [](const char* body) {
    return decode_with_length_prefix<ComputeNode>(framed(hex(body)));
  };
  // A leaf followed by a branch is the branch.
  EXPECT_EQ(node("12 02 08 01 1A 00").node, (decltype(ComputeNode::node){ComputeNodeBranch{}}));
  // Two leaves merge: a later leaf without the flag keeps it.
  EXPECT_EQ(node("12 02 08 01 12 00").node, (decltype(ComputeNode::node){ComputeNodeLeaf{true}}));
  // Two rate limitings merge.
  EXPECT_EQ(node("2A 04 0A 02 08 3C 2A 04 0A 02 10 05").rate_limiting,
            (RateLimitingConfig{WindowRateLimitingConfig{60, 5}}));
  // Two protocols merge, dependencies append.
  const auto branch = decode_with_length_prefix<ComputeNodeBranch>(
      framed(hex("12 01 61 22 02 08 03 12 00 22 00")));
  // The input interleaves the two fields: "a", version 3, an empty dependency, an empty protocol.
  // The empty string is appended as an entry, and the empty protocol leaves version 3 in place.
  EXPECT_EQ(branch.dependencies, (std::vector<std::string>{"a", ""}));
  EXPECT_EQ(branch.protocol, ComputeNodeProtocol{3});
}

TEST(ProtoPermission, Encodings) {
  const UserPermission permission{
      .email = "x",
      .permissions = {Permission{ExecuteComputePermission{"n"}}, Permission{DryRunPermission{}}},
      .authentication_method_id = "m"};
  // The two permissions are separate entries under tag 2. The first holds the node name under tag
  // 1, the second is the kind of tag 8 with no content, 42 00.
  EXPECT_EQ(to_hex(encode_message(permission)),
            "0A 01 78 12 05 0A 03 0A 01 6E 12 02 42 00 1A 01 6D");
  EXPECT_EQ(to_hex(encode_message(UserPermission{})), "");
  EXPECT_EQ(to_hex(encode_message(UserPermission{.permissions = {Permission{}}})), "12 00");
  EXPECT_EQ(to_hex(encode_message(Permission{ExecuteComputePermission{}})), "0A 00");

  // Every kind under its own tag.
  const std::vector<Permission> all = {
      {ExecuteComputePermission{}},          {LeafCrudPermission{}},
      {RetrieveDataRoomPermission{}},        {RetrieveAuditLogPermission{}},
      {RetrieveDataRoomStatusPermission{}},  {UpdateDataRoomStatusPermission{}},
      {RetrievePublishedDatasetsPermission{}}, {DryRunPermission{}},
      {GenerateMergeSignaturePermission{}},  {ExecuteDevelopmentComputePermission{}},
      {MergeConfigurationCommitPermission{}}, {RetrieveComputeResultPermission{}},
      {CasAuxiliaryStatePermission{}},       {ReadAuxiliaryStatePermission{}}};
  // Each kind is empty, so its encoding is a key and a zero length. The keys rise by 8 from 0A for
  // tag 1 to 72 for tag 14 (14 * 8 + 2 = 114), so two swapped or shared tags would show in the
  // string.
  std::string keys;
  for (const auto& p : all) keys += to_hex(encode_message(p)) + " ";
  EXPECT_EQ(keys, "0A 00 12 00 1A 00 22 00 2A 00 32 00 3A 00 42 00 4A 00 52 00 5A 00 62 00 6A 00 72 00 ");

  // Each slot is optional on its own: the first and third are present without content and must
  // still appear, as 0A 00 and 1A 00.
  const AuthenticationMethod method{.personal_pki = PkiPolicy{}, .vx_pki = PkiPolicy{{0xFF}},
                                    .dcr_secret = DcrSecretPolicy{}};
  EXPECT_EQ(to_hex(encode_message(method)), "0A 00 12 03 0A 01 FF 1A 00");
  // The slots arrive here in reverse tag order and must give the same value.
  EXPECT_EQ(decode_with_length_prefix<AuthenticationMethod>(hex("09 1A 00 12 03 0A 01 FF 0A 00")),
            method);
}

TEST(ProtoPermission, MergeRules) {
  const auto permission = [](const char* body) {
    // Returns the choice alone, so expectations can be written as a kind without the surrounding
    // permission.
    return decode_with_length_prefix<Permission>(framed(hex(body))).permission;
  };
  using Kind = decltype(Permission::permission);
  EXPECT_EQ(permission("42 00 12 00"), Kind{LeafCrudPermission{}});
  // Both occurrences are the same kind and merge, but a string field takes the later value and is
  // not joined, so "a" gives way to "b".
  EXPECT_EQ(permission("0A 03 0A 01 61 0A 03 0A 01 62"), Kind{ExecuteComputePermission{"b"}});
  // Unknown fields inside a kind without fields are skipped.
  EXPECT_EQ(permission("42 02 08 01"), Kind{DryRunPermission{}});
  // The middle entry has no kind. It must stay between the two dry runs, since dropping it would
  // shift the later permissions.
  const auto list = decode_with_length_prefix<UserPermission>(
      framed(hex("12 02 42 00 12 00 12 02 42 00")));
  EXPECT_EQ(list.permissions,
            (std::vector<Permission>{{DryRunPermission{}}, {}, {DryRunPermission{}}}));
  // Two policies of one slot merge.
  EXPECT_EQ(decode_with_length_prefix<AuthenticationMethod>(hex("07 0A 03 0A 01 01 0A 00")),
            AuthenticationMethod{.personal_pki = PkiPolicy{{1}}});
  // The byte FF cannot occur in UTF-8. The error names the message and field where the text was
  // read.
  EXPECT_EQ(decode_failure([] { decode_with_length_prefix<UserPermission>(hex("03 0A 01 FF")); }),
            kPrefix + "UserPermission.email: invalid string value: data is not UTF-8 encoded");
}

// ---------------------------------------------------------------------------
// Commits.

TEST(ProtoCommit, Encodings) {
  const ConfigurationCommit commit{
      .id = "c",
      .data_room_id = {1, 2},
      .modifications = {ConfigurationModification{AddModification{element_without_kind("e")}}}};
  // 16 bytes follow the prefix. Tags 2 and 4, the name and the history pin, are absent because
  // both are empty. The add nests three lengths: modification 7, added content 5, element 3.
  EXPECT_EQ(to_hex(encode_configuration_commit(commit)),
            "10 0A 01 63 1A 02 01 02 2A 07 0A 05 0A 03 0A 01 65");
  // An empty message is still one byte long, the length zero, and that byte decodes back to the
  // default commit.
  EXPECT_EQ(to_hex(encode_configuration_commit(ConfigurationCommit{})), "00");
  EXPECT_EQ(decode_configuration_commit_message(hex("00")), ConfigurationCommit{});

  // Wraps one modification in an otherwise empty commit and encodes it without a length, so each
  // result starts with 2A, the key of the modification list.
  const auto one = [](ConfigurationModification m) {
    return to_hex(encode_message(ConfigurationCommit{.modifications = {std::move(m)}}));
  };
  // Each further level that is present adds a key and a length: no kind gives 2A 00, an add
  // without element 2A 02 0A 00, and an add with an empty element 2A 04 0A 02 0A 00. Change and
  // delete use tags 2 and 3 in the same place.
  EXPECT_EQ(one({}), "2A 00");
  EXPECT_EQ(one({AddModification{}}), "2A 02 0A 00");
  EXPECT_EQ(one({AddModification{ConfigurationElement{}}}), "2A 04 0A 02 0A 00");
  EXPECT_EQ(one({ChangeModification{}}), "2A 02 12 00");
  EXPECT_EQ(one({DeleteModification{"x"}}), "2A 05 1A 03 0A 01 78");

  // An add without element and an add holding an empty element decode back
  // to different values.
  const auto add_empty = decode_configuration_commit_message(hex("04 2A 02 0A 00"));
  const auto add_default = decode_configuration_commit_message(hex("06 2A 04 0A 02 0A 00"));
  EXPECT_NE(add_empty, add_default);
  EXPECT_EQ(add_empty.modifications[0], ConfigurationModification{AddModification{}});

  // A pin of zero bytes is written in full; an empty one not at all.
  const ConfigurationCommit pinned{.data_room_history_pin = Bytes(32, 0)};
  // One key byte, one length byte (20 hex for 32) and the 32 zeros make 34. What decides whether
  // the field is written is the length, not the content.
  EXPECT_EQ(encode_message(pinned).size(), 34u);
}

TEST(ProtoCommit, MergeRulesAndLists) {
  // An add followed by a delete in one modification is the delete.
  const auto commit = decode_configuration_commit_message(hex("09 2A 07 0A 00 1A 03 0A 01 78"));
  // The add's key 0A comes first and the delete's 1A second within one modification, so the delete
  // replaces it.
  EXPECT_EQ(commit.modifications[0], ConfigurationModification{DeleteModification{"x"}});

  const ConfigurationCommit a{.id = "a"};
  const ConfigurationCommit b{.name = "b", .modifications = {{}, {}}};
  // Each commit becomes a buffer of its own with its own length prefix; they are not joined into
  // one message.
  const auto encoded = encode_configuration_commit_list({a, b});
  ASSERT_EQ(encoded.size(), 2u);
  EXPECT_EQ(decode_configuration_commit_list(encoded), (std::vector<ConfigurationCommit>{a, b}));
  EXPECT_TRUE(encode_configuration_commit_list({}).empty());
  EXPECT_TRUE(decode_configuration_commit_list({}).empty());

  try {
    // The bad entry promises five bytes and has none. It stands between two good ones, so the
    // decoder has to report a failure in the middle of the list.
    decode_configuration_commit_list({encoded[0], hex("05"), encoded[1]});
    // Reached when nothing was thrown; without it a decoder that accepted the bad entry would pass
    // the test unnoticed.
    FAIL() << "expected a failure";
  } catch (const tzr::CompileError& e) {
    // The list decoder words its failures differently from the others, so kPrefix does not apply.
    // The stack is empty because the length check fails before any field has been entered.
    EXPECT_EQ(e.message(),
              "failed to decode ConfigurationCommit: DecodeError { description: \"buffer "
              "underflow\", stack: [] }");
  }
  // A failure inside an added element lists the element's pairs first.
  EXPECT_EQ(decode_failure([] {
              // 80 is a UTF-8 continuation byte with no lead byte before it, so the one-byte id is
              // not valid text. Four messages are open at that point, which gives the four pairs,
              // from the element out to the commit.
              decode_configuration_commit_message(hex("09 2A 07 0A 05 0A 03 0A 01 80"));
            }),
            kPrefix +
                "ConfigurationElement.id: AddModification.element: "
                "ConfigurationModification.modification: ConfigurationCommit.modifications: "
                "invalid string value: data is not UTF-8 encoded");
}

// ---------------------------------------------------------------------------
// Attestation.

TEST(ProtoAttestation, EncodingsAndMergeRules) {
  using namespace tzr::proto::attestation;
  using Kind = decltype(AttestationSpecification::attestation_specification);
  EXPECT_EQ(decode_attestation_specification(hex("00")), AttestationSpecification{});
  // The same two bytes result here and in the next check for different reasons: here 1A is the
  // element's key for an attestation without a kind, there it is the specification's key for the
  // Nitro kind.
  EXPECT_EQ(to_hex(encode_message(ConfigurationElement{.element = AttestationSpecification{}})),
            "1A 00");
  EXPECT_EQ(to_hex(encode_message(AttestationSpecification{AttestationSpecificationAwsNitro{}})),
            "1A 00");

  // EPID then Nitro: Nitro alone. DCAP twice: merged field by field.
  EXPECT_EQ(decode_attestation_specification(hex("08 0A 02 18 01 1A 02 12 00")).attestation_specification,
            Kind{AttestationSpecificationAwsNitro{}});
  // The second block replaces the measurement 01 with 09 and sets accept_out_of_date. It does not
  // mention the root certificate or accept_debug, so 02 and true remain from the first.
  EXPECT_EQ(decode_attestation_specification(
                hex("11 12 08 0A 01 01 12 01 02 18 01 12 05 0A 01 09 20 01"))
                .attestation_specification,
            (Kind{AttestationSpecificationIntelDcap{.mrenclave = {9}, .dcap_root_ca_der = {2},
                                                    .accept_debug = true,
                                                    .accept_out_of_date = true}}));

  // Chip ids keep an empty first element; isvprodid keeps the low 32 bits; a
  // bool of 2 is true and written back as 1.
  const auto snp = decode_attestation_specification(hex("08 22 06 22 00 22 02 AB CD"));
  EXPECT_EQ(snp.attestation_specification,
            (Kind{AttestationSpecificationAmdSnp{.authorized_chip_ids = {{}, {0xAB, 0xCD}}}}));
  // The empty chip id has to survive in both directions; without its 22 00 the second id would
  // move to the front.
  EXPECT_EQ(to_hex(encode_message(snp)), "22 06 22 00 22 02 AB CD");
  // The varint 85 80 80 80 10 is 5 + 2^32, and cutting it to 32 bits leaves 5. The flag arrives
  // after it as 18 02.
  const auto mrsigner = decode_attestation_specification(hex("0A 2A 08 38 85 80 80 80 10 18 02"));
  EXPECT_EQ(mrsigner.attestation_specification,
            (Kind{AttestationSpecificationIntelDcapMrsigner{.accept_debug = true, .isvprodid = 5}}));
  // The fields return in tag order, 3 before 7, and the shortened number now needs one byte
  // instead of five.
  EXPECT_EQ(to_hex(encode_message(mrsigner)), "2A 04 18 01 38 05");

  // 1A is tag 3 with the length-delimited wire type, where the boolean accept_debug needs a varint
  // key, 18. The tag is known, so the mismatch is an error and the field is not skipped.
  EXPECT_EQ(decode_failure([] { decode_attestation_specification(hex("04 0A 02 1A 00")); }),
            kPrefix +
                "AttestationSpecificationIntelEpid.accept_debug: "
                "AttestationSpecification.attestation_specification: invalid wire type: "
                "LengthDelimited (expected Varint)");
  // Data after the message is ignored.
  EXPECT_EQ(decode_attestation_specification(hex("02 1A 00 FF FF")).attestation_specification,
            Kind{AttestationSpecificationAwsNitro{}});
}

// ---------------------------------------------------------------------------
// Driver requests, user authentication and endorsements.

TEST(ProtoZelRequest, UserAuth) {
  using namespace tzr::proto::zel_driver;
  using tzr::proto::identity_endorsement::EnclaveEndorsement;
  using tzr::proto::identity_endorsement::EnclaveEndorsements;

  EXPECT_EQ(decode_user_auth(hex("00")), UserAuth{});
  // Having no input at all differs from a message of length zero: there is no byte from which to
  // read the length.
  EXPECT_EQ(decode_failure([] { decode_user_auth({}); }), kPrefix + "invalid varint");
  EXPECT_EQ(to_hex(encode_zel_request(ZelRequest{.user_auth = UserAuth{}})), "02 0A 00");

  // Tag order 2, 1 and an extra tag 7 come back canonical.
  const UserAuth auth = decode_user_auth(hex("0B 12 02 1A 00 38 01 0A 03 12 01 73"));
  // The signature byte 73 is the letter s. The DCR secret slot is present with an empty
  // certificate, which differs from an absent slot.
  EXPECT_EQ(auth, (UserAuth{.pki = Pki{.signature = {'s'}},
                            .enclave_endorsements = EnclaveEndorsements{.dcr_secret = EnclaveEndorsement{}}}));
  // The 38 01 of tag 7 is gone: unknown fields are dropped while reading and are not carried into
  // the new encoding. The inner length is 9, five bytes for the PKI part and four for the
  // endorsements.
  EXPECT_EQ(to_hex(encode_zel_request(ZelRequest{.user_auth = auth})),
            "0B 0A 09 0A 03 12 01 73 12 02 1A 00");
  EXPECT_EQ(to_hex(encode_message(UserAuth{.pki = Pki{}})), "0A 00");
  EXPECT_EQ(to_hex(encode_message(UserAuth{.enclave_endorsements = EnclaveEndorsements{}})),
            "12 00");

  // A present slot with an empty certificate stays present.
  const UserAuth empty_slot = decode_user_auth(hex("04 12 02 12 00"));
  // The endorsements must be present before their slots can be looked at.
  ASSERT_TRUE(empty_slot.enclave_endorsements);
  EXPECT_FALSE(empty_slot.enclave_endorsements->personal_pki);
  // Comparing an optional with a value holds only if the optional is set, so this checks presence
  // and content together.
  EXPECT_EQ(empty_slot.enclave_endorsements->vx_pki, EnclaveEndorsement{});
  // Two occurrences of a slot merge.
  EXPECT_EQ(decode_user_auth(hex("0C 12 0A 0A 03 0A 01 41 0A 03 0A 01 42")).enclave_endorsements,
            EnclaveEndorsements{.personal_pki = EnclaveEndorsement{{'B'}}});

  // 08 opens tag 1 as a varint where the certificate bytes are expected. The pairs lead from the
  // certificate through its slot to the user authentication.
  EXPECT_EQ(decode_failure([] { decode_user_auth(hex("06 12 04 12 02 08 01")); }),
            kPrefix +
                "EnclaveEndorsement.endorsement_certificate_der: EnclaveEndorsements.vx_pki: "
                "UserAuth.enclave_endorsements: invalid wire type: Varint (expected "
                "LengthDelimited)");
  // The field id_mac announces 9 bytes but the input ends there, so reading stops with an
  // underflow at that field.
  EXPECT_EQ(decode_failure([] { decode_user_auth(hex("04 0A 02 1A 09")); }),
            kPrefix + "Pki.id_mac: UserAuth.pki: buffer underflow");
}

TEST(ProtoZelRequest, Encodings) {
  using namespace tzr::proto::zel_driver;
  // Takes any request kind and places it in an otherwise empty request, so each result is the
  // total length, the kind's key and its body.
  const auto request = [](auto kind) { return to_hex(encode_zel_request(ZelRequest{.zel_request = kind})); };

  // Keys of tag 16 and above need more than one byte: AA 06 is 6 * 128 + 42 = 810, which is 101 *
  // 8 + 2, so tag 101 and length-delimited.
  EXPECT_EQ(request(EndorsementRequest{}), "03 AA 06 00");
  EXPECT_EQ(request(RetrieveDataRoomRequest{{0xAB}}), "05 1A 03 0A 01 AB");
  EXPECT_EQ(request(GetResultsSizeRequest{.compute_node_id = "n"}), "06 BA 01 03 12 01 6E");
  // The empty value is set and is written as 1A 00; in the next case it is absent and just the
  // index appears. Both share the key A2 01, which is tag 20.
  EXPECT_EQ(request(CasAuxiliaryStateRequest{.value = Bytes{}}), "05 A2 01 02 1A 00");
  EXPECT_EQ(request(CasAuxiliaryStateRequest{.index = 1}), "05 A2 01 02 10 01");

  // The parameters are inserted with the later name first, and the expected bytes have them sorted
  // by key. An entry holds its key under tag 1 and its value under tag 2; an empty parameter value
  // and a default dataset are left out, so the entry for "k" is only 0A 01 6B.
  ExecuteComputeRequest compute{.compute_node_ids = {""}};
  compute.parameters["lal_audience.json"] = "b";
  compute.parameters["generate_audience.json"] = "";
  compute.test_datasets["k"] = TestDataset{};
  EXPECT_EQ(to_hex(encode_message(compute)),
            "12 00 "
            "2A 18 0A 16 67 65 6E 65 72 61 74 65 5F 61 75 64 69 65 6E 63 65 2E 6A 73 6F 6E "
            "2A 16 0A 11 6C 61 6C 5F 61 75 64 69 65 6E 63 65 2E 6A 73 6F 6E 12 01 62 "
            "32 03 0A 01 6B");
  compute.test_datasets.clear();
  // The reverse case: the empty key is omitted and the value is written. The entry's 5 bytes are
  // the value's key and length followed by 12 01 76 for "v".
  compute.test_datasets[""] = TestDataset{.second_value = "v"};
  compute.parameters.clear();
  compute.compute_node_ids.clear();
  EXPECT_EQ(to_hex(encode_message(compute)), "32 05 12 03 12 01 76");

  MergeConfigurationCommitRequest merge{.high_level_representation = Bytes{}};
  // A signer with an empty signature still makes an entry, which carries just the key "a". The
  // representation after it is present and empty, hence 1A 00.
  merge.approval_signatures["a"] = {};
  EXPECT_EQ(to_hex(encode_message(merge)), "12 03 0A 01 61 1A 00");

  // Metadata: one length byte, then the fields that are set.
  EXPECT_EQ(to_hex(encode_data_room_metadata(DataRoomMetadata{.room_kind = DataRoomKind::MediaInsights})),
            "02 20 04");
  EXPECT_EQ(to_hex(encode_data_room_metadata(DataRoomMetadata{.show_organization_logo = true,
                                                              .require_password = true,
                                                              .room_kind = DataRoomKind::AudienceBuilder})),
            "06 10 01 18 01 20 05");
  // A negative number is extended to 64 bits and takes ten varint bytes. With their keys the two
  // -1 fields need 11 bytes each, the two flags 2 each, and the length prefix one more: 22 + 4 + 1
  // = 27.
  EXPECT_EQ(encode_data_room_metadata(DataRoomMetadata{.kind = -1, .show_organization_logo = true,
                                                       .require_password = true,
                                                       .room_kind = DataRoomKind{-1}})
                .size(),
            27u);

  // The metadata travels as bytes that already contain their own length. Default metadata encodes
  // to the single byte 00, so the field is not empty and appears as 1A 01 00.
  const CreateDataRoomRequest create{.data_room = DataRoom{.id = "r"},
                                     .high_level_representation = Bytes{'{', '}'},
                                     .data_room_metadata = encode_data_room_metadata({})};
  EXPECT_EQ(request(create), "0E 12 0C 0A 03 0A 01 72 12 02 7B 7D 1A 01 00");
}

// ---------------------------------------------------------------------------
// Driver responses.

TEST(ProtoZelResponse, KindsAndMergeRules) {
  using namespace tzr::proto::zel_driver;
  using Kind = decltype(ZelResponse::zel_response);
  // Hands back the choice alone. The text must include the length prefix.
  const auto decode = [](const char* bytes) {
    return decode_zel_response_message(hex(bytes)).zel_response;
  };
  EXPECT_EQ(decode("00"), Kind{});
  EXPECT_EQ(decode("02 5A 00"), Kind{ExecuteComputeResponse{}});
  // The prefix 06 covers the empty compute response and the string "hi"; the later kind wins, and
  // the two FF bytes lie beyond the message and are not read.
  EXPECT_EQ(decode("06 5A 00 0A 02 68 69 FF FF"), Kind{std::string("hi")});
  // Tags 24 and 102 are not kinds.
  EXPECT_EQ(decode("03 C2 01 00"), Kind{});
  // B2 06 is 818 = 102 * 8 + 2. The first form has a one-byte payload that must be stepped over,
  // the second an empty one.
  EXPECT_EQ(decode("04 B2 06 01 00"), Kind{});
  EXPECT_EQ(decode("03 B2 06 00"), Kind{});
  // Two lists of published datasets merge.
  EXPECT_EQ(decode("0E 4A 05 0A 03 0A 01 61 4A 05 0A 03 0A 01 62"),
            (Kind{RetrievePublishedDatasetsResponse{{PublishedDataset{.leaf_id = "a"},
                                                     PublishedDataset{.leaf_id = "b"}}}}));
  // The status keeps the low 32 bits.
  EXPECT_EQ(decode("08 2A 06 08 81 80 80 80 10"),
            Kind{RetrieveDataRoomStatusResponse{DataRoomStatus{1}}});
  // Tag 1 of ReadAuxiliaryStateResponse is skipped.
  EXPECT_EQ(decode("0A AA 01 07 0A 01 78 12 02 10 03"),
            Kind{ReadAuxiliaryStateResponse{{AuxiliaryStateValue{.index = 3}}}});
  // An endorsement response of tag 101, holding only tag 1.
  EXPECT_EQ(decode("05 AA 06 02 08 01"), Kind{tzr::proto::identity_endorsement::EndorsementResponse{}});
  // PKI then DCR secret: the secret alone.
  EXPECT_EQ(decode("07 AA 06 04 12 00 1A 00"),
            Kind{tzr::proto::identity_endorsement::EndorsementResponse{
                tzr::proto::identity_endorsement::DcrSecretEndorsementResponse{}}});

  // Presence: empty but present versus absent.
  const auto retrieve = std::get<RetrieveDataRoomResponse>(decode("04 1A 02 1A 00"));
  // Holds only when the optional is set and empty, which separates 1A 00 on the wire from the
  // missing field two checks below.
  EXPECT_EQ(retrieve.high_level_representation, Bytes{});
  EXPECT_FALSE(retrieve.data_room);
  EXPECT_FALSE(std::get<RetrieveDataRoomResponse>(decode("02 1A 00")).high_level_representation);
  const auto cas = std::get<CasAuxiliaryStateResponse>(decode("05 A2 01 02 1A 00"));
  EXPECT_EQ(cas.value, Bytes{});
  EXPECT_FALSE(std::get<CasAuxiliaryStateResponse>(decode("03 A2 01 00")).value);
  // The index is sent as an explicit zero, 10 00. std::get throws if another kind was decoded,
  // which fails the test.
  const auto create = std::get<CreateDataRoomResponse>(decode("06 12 04 12 02 10 00"));
  // The expected value is an engaged optional holding 0, so a decoder that treated zero as absent
  // would not match.
  EXPECT_EQ(std::get<DataRoomValidationError>(create.create_data_room_response).permission_index,
            std::optional<std::uint64_t>(0));
  // The create response's choice: a repeated id replaces, another kind replaces.
  EXPECT_EQ(std::get<CreateDataRoomResponse>(decode("0A 12 08 0A 01 01 0A 01 02 12 00")),
            CreateDataRoomResponse{DataRoomValidationError{}});
  // The choice holds plain bytes here, so the second occurrence takes the place of the first and
  // the result is {2}, not {1, 2}.
  EXPECT_EQ(std::get<CreateDataRoomResponse>(decode("08 12 06 0A 01 01 0A 01 02")),
            CreateDataRoomResponse{Bytes{2}});
}

TEST(ProtoZelResponse, Failures) {
  using namespace tzr::proto::zel_driver;
  // Runs the decoder on the given bytes, length prefix included, and returns the error text for
  // comparison.
  const auto failure = [](const char* bytes) {
    return decode_failure([&] { decode_zel_response_message(hex(bytes)); });
  };
  // The string is itself a kind of the response and has no message around it, so a single pair
  // names the place.
  EXPECT_EQ(failure("03 0A 01 FF"),
            kPrefix + "ZelResponse.zel_response: invalid string value: data is not UTF-8 encoded");
  // 58 is tag 11 with wire type varint, while the compute response under that tag is a message and
  // needs 5A.
  EXPECT_EQ(failure("02 58 01"),
            kPrefix + "ZelResponse.zel_response: invalid wire type: Varint (expected LengthDelimited)");
  // A malformed field inside an empty kind adds only the choice's pair.
  EXPECT_EQ(failure("03 42 01 0F"), kPrefix + "ZelResponse.zel_response: invalid wire type value: 7");
  // Three levels are open when the text turns out invalid, and each adds its pair: the validation
  // error, the create response and the response around it.
  EXPECT_EQ(failure("07 12 05 12 03 0A 01 FF"),
            kPrefix +
                "DataRoomValidationError.message: CreateDataRoomResponse.create_data_room_response: "
                "ZelResponse.zel_response: invalid string value: data is not UTF-8 encoded");
  // The commit's id is the three bytes 0A 01 FF. The first two are valid text, and it is the FF
  // that makes the id fail.
  EXPECT_EQ(failure("09 1A 07 12 05 0A 03 0A 01 FF"),
            kPrefix +
                "ConfigurationCommit.id: RetrieveDataRoomResponse.commits: ZelResponse.zel_response: "
                "invalid string value: data is not UTF-8 encoded");
  // FF has its continuation bit set and nothing comes after it, so the failure is an invalid
  // varint and not the underflow reported for a short byte field.
  EXPECT_EQ(failure("05 A2 01 02 08 FF"),
            kPrefix + "CasAuxiliaryStateResponse.success: ZelResponse.zel_response: invalid varint");
}

// ---------------------------------------------------------------------------
// Worker configurations.

TEST(ProtoWorkers, ContainerAndStaticContent) {
  using namespace tzr::proto::workers::container;
  // The 14 bytes of the image are the command (3), the path (9) and the flag (2). Fields left at
  // their defaults take no space.
  EXPECT_EQ(to_hex(encode_container_worker_configuration(ContainerWorkerConfiguration{StaticImage{
                .command = {"a"}, .output_path = "/output", .enable_logs_on_error = true}})),
            "10 0A 0E 0A 01 61 1A 07 2F 6F 75 74 70 75 74 20 01");
  // The memory size is optional, so a value of 0 that was set is written as 30 00. 3D is tag 7
  // with the fixed 32-bit wire type, and 0.5f, 3F000000, follows with its lowest byte first.
  EXPECT_EQ(to_hex(encode_container_worker_configuration(ContainerWorkerConfiguration{StaticImage{
                .minimum_container_memory_size = 0,
                .extra_chunk_cache_size_to_available_memory_ratio = 0.5f,
                .network_access = NetworkAccess{Unrestricted{}}}})),
            "0D 0A 0B 30 00 3D 00 00 00 3F 42 02 0A 00");
  EXPECT_EQ(to_hex(encode_container_worker_configuration(ContainerWorkerConfiguration{StaticImage{}})),
            "02 0A 00");
  EXPECT_EQ(to_hex(encode_container_worker_configuration({})), "00");
  EXPECT_EQ(to_hex(encode_message(StaticImage{.command = {"", "x"}})), "0A 00 0A 01 78");
  // The default mount point stays as 12 00 so that the list keeps two entries. The allow list is
  // tag 2 inside the network access, where the unrestricted kind above uses tag 1.
  EXPECT_EQ(to_hex(encode_message(StaticImage{.mount_points = {MountPoint{}, MountPoint{"p", "d"}},
                                               .enable_logs_on_success = true,
                                               .network_access = NetworkAccess{AllowList{{"h"}}}})),
            "12 00 12 06 0A 01 70 12 01 64 28 01 42 05 12 03 0A 01 68");
  EXPECT_EQ(to_hex(encode_message(StaticImage{.network_access = NetworkAccess{}})), "42 00");

  // No kind, the empty kind and content without bytes must stay apart: 00, 02 0A 00 and 02 12 00.
  EXPECT_EQ(to_hex(encode_static_content_worker_configuration({})), "00");
  EXPECT_EQ(to_hex(encode_static_content_worker_configuration({Empty{}})), "02 0A 00");
  EXPECT_EQ(to_hex(encode_static_content_worker_configuration({StaticContent{}})), "02 12 00");
  EXPECT_EQ(to_hex(encode_static_content_worker_configuration({StaticContent{{'a', 'b'}}})),
            "06 12 04 0A 02 61 62");
}

// Encoded from a view of the content, the bytes of the message holding a
// copy, including where the lengths grow another varint byte.
TEST(ProtoWorkers, StaticContentFromView) {
  using namespace tzr::proto::workers::container;
  EXPECT_EQ(to_hex(encode_static_content("")), "02 12 00");
  EXPECT_EQ(to_hex(encode_static_content("ab")), "06 12 04 0A 02 61 62");
  // Three nested lengths grow at different sizes. At 124 the whole message reaches 128 bytes (1 +
  // 1 + 126) and its prefix takes two bytes, at 126 the inner message does (1 + 1 + 126), and at
  // 128 the content itself. The sizes around 16384 do the same for the step to three bytes:
  // content of 16378 gives an inner 16381 and an outer 16384.
  for (const std::size_t size :
       {1, 120, 121, 124, 125, 126, 127, 128, 16378, 16379, 16380, 16384, 28000}) {
    std::string content(size, 'x');
    // The letters change from byte to byte, so content that is shifted or cut would not compare
    // equal as a run of one letter might.
    for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>('a' + i % 26);
    const StaticContentConfiguration message{StaticContent{Bytes(content.begin(), content.end())}};
    EXPECT_EQ(encode_static_content(content), encode_static_content_worker_configuration(message))
        << size;
  }
}

TEST(ProtoWorkers, DataMovement) {
  using namespace tzr::proto::workers;
  using namespace tzr::proto::workers::s3_sink;
  // The object's body is the dependency followed by 12 02 12 00: the zip format, and inside it the
  // choice of all files, both as tag 2.
  EXPECT_EQ(to_hex(encode_s3_sink_worker_configuration(S3SinkWorkerConfiguration{
                .endpoint = "e", .region = "r",
                .objects = {S3Object{.dependency = "d", .format = ZipObject{AllFiles{}}}},
                .credentials = UserCredentials{"c"}})),
            "14 0A 01 65 12 01 72 22 07 0A 01 64 12 02 12 00 32 03 0A 01 63");
  // The credentials' kind has tag 7 here and tag 6 for user credentials above. The provider, tag
  // 5, is written before it.
  EXPECT_EQ(to_hex(encode_s3_sink_worker_configuration(S3SinkWorkerConfiguration{
                .endpoint = "e",
                .objects = {S3Object{.dependency = "d", .format = RawObject{"k"}}},
                .s3_provider = S3Provider::Gcs,
                .credentials = PredefinedCredentials{}})),
            "11 0A 01 65 22 08 0A 01 64 1A 03 0A 01 6B 28 01 3A 00");
  EXPECT_EQ(to_hex(encode_s3_sink_worker_configuration(S3SinkWorkerConfiguration{
                .objects = {S3Object{.dependency = "d", .format = ZipObject{SingleFile{"k", "f"}}}}})),
            "0F 22 0D 0A 01 64 12 08 0A 06 0A 01 6B 12 01 66");
  // reserved_text is set to an empty string and still appears as 42 00, so it has presence. The
  // empty user credentials likewise leave 32 00.
  EXPECT_EQ(to_hex(encode_message(S3SinkWorkerConfiguration{.credentials = UserCredentials{},
                                                             .reserved_text = ""})),
            "32 00 42 00");
  // A zip format without a choice of files still records that the zip format was picked.
  EXPECT_EQ(to_hex(encode_message(S3Object{.format = ZipObject{}})), "12 00");

  using namespace tzr::proto::workers::dataset_sink;
  EXPECT_EQ(to_hex(encode_dataset_sink_worker_configuration(DatasetSinkWorkerConfiguration{
                .inputs = {SinkInput{.dependency = "d", .dataset_name = "n", .file = RawFile{}}},
                .encryption_key_dependency = "k"})),
            "0D 0A 08 0A 01 64 12 01 6E 1A 00 12 01 6B");
  // The sink's SingleFile and AllFiles are qualified because the S3 namespace, opened earlier in
  // this test, has the same names. The import id is set but empty and gives 1A 00 between the
  // input and the flag.
  EXPECT_EQ(to_hex(encode_dataset_sink_worker_configuration(DatasetSinkWorkerConfiguration{
                .inputs = {SinkInput{.dependency = "d",
                                     .file = ZipInput{FileSelection{{dataset_sink::SingleFile{"f"}}}}}},
                .dataset_import_id = "",
                .is_key_hex_encoded = true})),
            "12 0A 0C 0A 01 64 22 07 12 05 0A 03 0A 01 66 1A 00 20 01");
  EXPECT_EQ(to_hex(encode_dataset_sink_worker_configuration(DatasetSinkWorkerConfiguration{
                .inputs = {SinkInput{.dependency = "d", .file = ZipInput{dataset_sink::AllFiles{}}}}})),
            "09 0A 07 0A 01 64 22 02 0A 00");
  EXPECT_EQ(to_hex(encode_message(dataset_sink::SingleFile{.output_name = ""})), "12 00");

  using namespace tzr::proto::workers::data_source_s3;
  EXPECT_EQ(to_hex(encode_data_source_s3_worker_configuration(DataSourceS3WorkerConfiguration{
                .source = S3Source{.bucket = "b", .object_key = "o"},
                .credentials_dependency = "c",
                .s3_provider = S3Provider::Gcs})),
            "0D 0A 06 0A 01 62 1A 01 6F 12 01 63 18 01");
  // The source is present without content. The credentials name and the provider are at their
  // defaults and are left out.
  EXPECT_EQ(to_hex(encode_data_source_s3_worker_configuration({.source = S3Source{}})), "02 0A 00");

  using namespace tzr::proto::workers::azure_blob_storage;
  EXPECT_EQ(to_hex(encode_azure_blob_storage_worker_configuration(
                AzureBlobStorageWorkerConfiguration{"c", AzureImport{}})),
            "05 0A 01 63 12 00");
  // The object's raw format is an empty message under tag 3, so 1A 00 closes the export; the zip
  // format in the next case uses tag 4, key 22.
  EXPECT_EQ(to_hex(encode_azure_blob_storage_worker_configuration(AzureBlobStorageWorkerConfiguration{
                "c", AzureExport{AzureExportObject{.dependency = "d", .format = AzureRaw{}}}})),
            "0C 0A 01 63 1A 07 0A 05 0A 01 64 1A 00");
  EXPECT_EQ(to_hex(encode_azure_blob_storage_worker_configuration(AzureBlobStorageWorkerConfiguration{
                "c", AzureExport{AzureExportObject{
                         .dependency = "d", .format = AzureZipObject{AzureZipSingleFile{"f"}}}}})),
            "11 0A 01 63 1A 0C 0A 0A 0A 01 64 22 05 0A 03 0A 01 66");
  // An export whose object is absent has an empty body, while one with a default object would need
  // a key and a length.
  EXPECT_EQ(to_hex(encode_message(AzureExport{})), "");
}

TEST(ProtoWorkers, SqlAndSyntheticData) {
  using namespace tzr::proto::workers::sql;
  const auto sql = [](SqlWorkerConfiguration c) { return to_hex(encode_sql_worker_configuration(c)); };
  // The 15 bytes of the computation are the statement (3), the filter with its value 10 (4) and
  // the mapping from "t" to "d" (8).
  EXPECT_EQ(sql({SqlComputation{.statement = "s", .privacy_filter = PrivacyFilter{10},
                                .table_dependency_mappings = {TableDependencyMapping{"t", "d"}}}}),
            "11 12 0F 0A 01 73 12 02 08 0A 22 06 0A 01 74 12 01 64");
  EXPECT_EQ(sql({SqlComputation{.statement = "s"}}), "05 12 03 0A 01 73");
  // A filter that is present with value 0 differs from no filter: 12 00 is added to the bytes of
  // the case before.
  EXPECT_EQ(sql({SqlComputation{.statement = "s", .privacy_filter = PrivacyFilter{}}}),
            "07 12 05 0A 01 73 12 00");
  // The nesting is validation, schema, column, each adding a key and a length. Within the format
  // just the flag appears, as 10 01, because Integer is the zero value of its enum and is omitted.
  EXPECT_EQ(sql({SqlTableValidation{SqlTableSchema{{SqlColumn{
                .name = "a", .data_format = ColumnFormat{ColumnDataType::Integer, true}}}}}}),
            "0D 0A 0B 0A 09 0A 07 0A 01 61 12 02 10 01");
  EXPECT_EQ(sql({}), "00");
  // The empty column name is written as 0A 00, so the name has presence, unlike a plain string
  // field.
  EXPECT_EQ(sql({SqlTableValidation{SqlTableSchema{{SqlColumn{.name = "", .data_format = ColumnFormat{}}}}}}),
            "0A 0A 08 0A 06 0A 04 0A 00 12 00");
  EXPECT_EQ(sql({SqlComputation{.constraints = {Constraint{}, Constraint{"c"}}}}),
            "09 12 07 1A 00 1A 03 0A 01 63");

  using namespace tzr::proto::workers::synth_data;
  namespace sd = tzr::proto::workers::synth_data;
  const auto synth = [](SyntheticDataConfiguration c) {
    return to_hex(encode_synth_data_worker_configuration(c));
  };
  // The epsilon 1.0f is 3F800000, sent lowest byte first after the key 1D. In the column, index 3,
  // the format and the mask follow in tag order, and the format's false flag is left out.
  EXPECT_EQ(synth({.columns = {Column{3, sd::ColumnFormat{sd::ColumnDataType::String, false},
                                      ColumnMask{MaskType::Email}}},
                   .output_original_data_statistics = true,
                   .epsilon = 1.0f}),
            "13 0A 0A 08 03 12 02 08 01 1A 02 08 07 10 01 1D 00 00 80 3F");
  // The index 0 is omitted while the default format and mask remain as 12 00 and 1A 00, because
  // both are optional messages that were set.
  EXPECT_EQ(synth({.columns = {Column{0, sd::ColumnFormat{}, ColumnMask{}}}}),
            "06 0A 04 12 00 1A 00");
  EXPECT_EQ(synth({}), "00");
  // -2 is extended to 64 bits before it is written, which takes ten bytes. The absent format and
  // mask add nothing.
  EXPECT_EQ(to_hex(encode_message(Column{.index = -2})), "08 FE FF FF FF FF FF FF FF FF 01");
}

// ---------------------------------------------------------------------------
// Structural equality.

TEST(ProtoEquality, DifferencesThatCount) {
  using attestation::AttestationSpecification;
  // One row of the table below: two rooms that must compare unequal, and a label that the failure
  // message prints.
  struct Case {
    const char* what;
    DataRoom a, b;
  };
  // These helpers build the smallest room around one detail, so the two sides of a row differ in
  // that detail alone.
  const auto with_elements = [](std::vector<ConfigurationElement> elements) {
    return DataRoom{.initial_configuration = DataRoomConfiguration{std::move(elements)}};
  };
  const auto with_node = [&](ComputeNode node) {
    return with_elements({ConfigurationElement{.element = std::move(node)}});
  };
  const auto with_permission = [&](Permission p) {
    return with_elements({ConfigurationElement{.element = UserPermission{.permissions = {std::move(p)}}}});
  };
  // Several rows set an empty value against an absent one, a difference that the encodings above
  // keep as well. In others the content is equal and the kind differs, such as leaf and parameter,
  // both with true, or execute and retrieve, both with "n".
  const Case unequal[] = {
      {"absent and empty configuration", DataRoom{}, DataRoom{.initial_configuration = DataRoomConfiguration{}}},
      {"absent protocol and no policy", DataRoom{}, DataRoom{.governance_protocol = GovernanceProtocol{}}},
      {"static and approve policies",
       DataRoom{.governance_protocol = GovernanceProtocol{StaticDataRoomPolicy{}}},
       DataRoom{.governance_protocol = GovernanceProtocol{AffectedDataOwnersApprovePolicy{}}}},
      {"element order", with_elements({element_without_kind("a"), element_without_kind("b")}),
       with_elements({element_without_kind("b"), element_without_kind("a")})},
      {"letter case of ids", with_elements({element_without_kind("a")}),
       with_elements({element_without_kind("A")})},
      {"absent rate limiting and no method", with_node({}), with_node({.rate_limiting = RateLimitingConfig{}})},
      {"leaf and parameter", with_node({.node = ComputeNodeLeaf{true}}),
       with_node({.node = ComputeNodeParameter{true}})},
      {"absent protocol and version 0", with_node({.node = ComputeNodeBranch{}}),
       with_node({.node = ComputeNodeBranch{.protocol = ComputeNodeProtocol{}}})},
      {"output format 0 and 1", with_node({.node = ComputeNodeBranch{}}),
       with_node({.node = ComputeNodeBranch{.output_format = ComputeNodeFormat::Zip}})},
      {"one byte of config", with_node({.node = ComputeNodeBranch{.config = {1, 2}}}),
       with_node({.node = ComputeNodeBranch{.config = {1, 3}}})},
      {"execute and retrieve result", with_permission({ExecuteComputePermission{"n"}}),
       with_permission({RetrieveComputeResultPermission{"n"}})},
      {"permission without kind and dry run", with_permission({}), with_permission({DryRunPermission{}})},
      {"absent and empty personal pki", with_elements({ConfigurationElement{.element = AuthenticationMethod{}}}),
       with_elements({ConfigurationElement{.element = AuthenticationMethod{.personal_pki = PkiPolicy{}}}})},
      {"no attestation kind and an empty kind",
       with_elements({ConfigurationElement{.element = AttestationSpecification{}}}),
       with_elements({ConfigurationElement{
           .element = AttestationSpecification{attestation::AttestationSpecificationIntelEpid{}}}})},
  };
  // Each side is also compared with itself, since an equality that returned false for everything
  // would satisfy the first check.
  for (const auto& c : unequal) {
    EXPECT_NE(c.a, c.b) << c.what;
    EXPECT_EQ(c.a, c.a) << c.what;
    EXPECT_EQ(c.b, c.b) << c.what;
  }
  // An enum value of 9 is compared by its number, so two equal numbers match whether or not they
  // have a name.
  EXPECT_EQ(with_node({.node = ComputeNodeBranch{.output_format = ComputeNodeFormat{9}}}),
            with_node({.node = ComputeNodeBranch{.output_format = ComputeNodeFormat{9}}}));
  EXPECT_EQ(with_permission({DryRunPermission{}}), with_permission({DryRunPermission{}}));

  // Commits: an add and a change of equal elements differ; list length and
  // order count; the pair compares both sides.
  const ConfigurationCommit add{.modifications = {{AddModification{ConfigurationElement{}}}}};
  const ConfigurationCommit change{.modifications = {{ChangeModification{ConfigurationElement{}}}}};
  const ConfigurationCommit add_nothing{.modifications = {{AddModification{}}}};
  EXPECT_NE(add, change);
  EXPECT_NE(add, add_nothing);
  using Pair = std::pair<DataRoom, std::vector<ConfigurationCommit>>;
  // The rooms are equal in these pairs, so the result rests on the commit lists: first on their
  // order, then on their length.
  EXPECT_NE((Pair{DataRoom{}, {add, change}}), (Pair{DataRoom{}, {change, add}}));
  EXPECT_NE((Pair{DataRoom{}, {add}}), (Pair{DataRoom{}, {add, add}}));
  EXPECT_EQ((Pair{DataRoom{}, {add}}), (Pair{DataRoom{}, {add}}));

  // A copy is deep: changing it leaves the source as it was.
  ConfigurationCommit copy = add;
  // The change goes through the modification's choice and the optional element down to the id.
  // Storage shared at any of these levels would let it reach the source.
  std::get<AddModification>(copy.modifications[0].modification).element->id = "x";
  EXPECT_NE(copy, add);
  // The inequality above shows that the copy changed; this shows that the source did not.
  EXPECT_EQ(std::get<AddModification>(add.modifications[0].modification).element->id, "");
}

}  // namespace
