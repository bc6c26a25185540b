// The codec itself: framing, the decode loop's failures and their texts,
// unknown fields, the nesting limit and the omission rules.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tools/proto_test_util.hpp"
#include "tzr/proto/codec.hpp"
#include "tzr/proto/data_room/commit.hpp"
#include "tzr/proto/data_room/data_room.hpp"
#include "tzr/proto/workers/container.hpp"
#include "tzr/proto/workers/data_movement.hpp"
#include "tzr/proto/workers/synth_data.hpp"

namespace {

using namespace tzr::proto;
using namespace tzr::proto::data_room;
using proto_test::concat;
using proto_test::decode_failure;
using proto_test::hex;
using proto_test::to_hex;

// Returns the text of the error that decoding raises. The bytes must include the length prefix,
// because the function called here expects a framed message.
std::string room_failure(const Bytes& bytes) {
  return decode_failure([&] { decode_data_room_message(bytes); });
}

const std::string kPrefix = "failed to decode Protobuf message: ";

// Each input starts with the length prefix. Failures in the prefix, in a key or in an unknown
// field carry no path, while a failure in reading a known field names the message and field.
TEST(ProtoCodec, DecodeFailureTable) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string expected;  // after the common prefix
  };
  // Where the bytes run out decides the text. In 03 0A 05 61 the string claims five bytes and the
  // input has one, so the read fails inside DataRoom.id. In 02 0A 03 61 62 63 the string can be
  // read, but it ends beyond the two bytes of the message, which is noticed afterwards and without
  // a path. The key 80 80 80 80 10 is 16 times 2^28, or 2^32, one more than a 32-bit key can hold.
  // A key of 06 has both a bad wire type and tag 0; the wire type is checked first.
  const Case cases[] = {
      {"empty input", "", "invalid varint"},
      {"input ends inside the prefix", "80", "invalid varint"},
      {"prefix longer than ten bytes", "80 80 80 80 80 80 80 80 80 80 00", "invalid varint"},
      {"tenth prefix byte above 1", "FF FF FF FF FF FF FF FF FF 02", "invalid varint"},
      {"largest prefix", "FF FF FF FF FF FF FF FF FF 01", "buffer underflow"},
      {"prefix beyond the data", "05 0A 00", "buffer underflow"},
      {"key ends inside the message", "01 80", "invalid varint"},
      {"wire type 7", "01 0F", "invalid wire type value: 7"},
      {"wire type 6 before tag 0", "01 06", "invalid wire type value: 6"},
      {"tag 0", "01 00", "invalid tag value: 0"},
      {"key of 2^32", "05 80 80 80 80 10", "invalid key value: 4294967296"},
      {"string past the input", "03 0A 05 61", "DataRoom.id: buffer underflow"},
      {"length ends inside its varint", "02 0A 80", "DataRoom.id: invalid varint"},
      {"two-byte length past the input", "04 0A 80 01 61", "DataRoom.id: buffer underflow"},
      {"string with varint wire type", "02 08 01",
       "DataRoom.id: invalid wire type: Varint (expected LengthDelimited)"},
      {"message with fixed32 wire type", "05 25 00 00 00 00",
       "DataRoom.governance_protocol: invalid wire type: ThirtyTwoBit (expected LengthDelimited)"},
      {"string not UTF-8", "03 12 01 FF",
       "DataRoom.name: invalid string value: data is not UTF-8 encoded"},
      {"surrogate in string", "05 1A 03 ED A0 80",
       "DataRoom.description: invalid string value: data is not UTF-8 encoded"},
      {"overlong form in string", "04 0A 02 C0 AF",
       "DataRoom.id: invalid string value: data is not UTF-8 encoded"},
      {"last field runs past the message", "02 0A 03 61 62 63", "delimited length exceeded"},
      {"unknown fixed64 beyond the input", "04 49 01 02 03", "buffer underflow"},
      {"unknown fixed32 beyond the input", "03 4D 01 02", "buffer underflow"},
      {"unknown bytes beyond the input", "03 4A 09 01", "buffer underflow"},
      {"end group outside a group", "01 4C", "unexpected end group tag"},
      {"group closed by another tag", "02 4B 54", "unexpected end group tag"},
      {"group never closed", "03 4B 08 01", "invalid varint"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(room_failure(hex(c.bytes)), kPrefix + c.expected) << c.what;
  }
}

// Each enclosing message adds its own pair while the error travels outwards, so the text lists the
// innermost field first and the room last, followed by the cause.
TEST(ProtoCodec, NestedFailuresCarryTheirPath) {
  // A node name that is not UTF-8 inside the first element of the room.
  const Bytes bytes = hex("0A 2A 08 0A 06 12 04 0A 02 C3 28");
  // After the prefix, 2A, 0A, 12 and 0A open the configuration, an element, its compute node and
  // the node name. The name is C3 28: C3 announces a two-byte letter, but 28 cannot continue one.
  EXPECT_EQ(room_failure(bytes),
            kPrefix +
                "ComputeNode.node_name: ConfigurationElement.element: "
                "DataRoomConfiguration.elements: DataRoom.initial_configuration: "
                "invalid string value: data is not UTF-8 encoded");

  // output_format arriving length-delimited inside a branch.
  EXPECT_EQ(room_failure(hex("0C 2A 0A 0A 08 12 06 1A 04 1A 02 00 00")),
            kPrefix +
                "ComputeNodeBranch.output_format: ComputeNode.node: "
                "ConfigurationElement.element: DataRoomConfiguration.elements: "
                "DataRoom.initial_configuration: invalid wire type: LengthDelimited (expected "
                "Varint)");

  // A nested message running past its parent, not past the input: the
  // parent's own check fails, inside the room's field.
  EXPECT_EQ(room_failure(hex("06 22 02 0A 02 08 01")),
            kPrefix + "DataRoom.governance_protocol: delimited length exceeded");

  // A failure while skipping an unknown field adds no pair of its own.
  EXPECT_EQ(room_failure(hex("06 22 04 4A 05 00 00")),
            kPrefix + "DataRoom.governance_protocol: buffer underflow");
}

// Builds an error by hand in the order decoding does, innermost pair first, and checks its two
// text forms. Neither form reorders the pairs.
TEST(ProtoCodec, DecodeErrorForms) {
  DecodeError e("invalid string value: data is not UTF-8 encoded");
  e.push("ComputeNode", "node_name");
  e.push("ConfigurationElement", "element");
  e.push("DataRoomConfiguration", "elements");
  e.push("DataRoom", "initial_configuration");
  EXPECT_EQ(e.display(),
            "failed to decode Protobuf message: ComputeNode.node_name: "
            "ConfigurationElement.element: DataRoomConfiguration.elements: "
            "DataRoom.initial_configuration: invalid string value: data is not UTF-8 encoded");
  EXPECT_EQ(e.debug(),
            "DecodeError { description: \"invalid string value: data is not UTF-8 encoded\", "
            "stack: [(\"ComputeNode\", \"node_name\"), (\"ConfigurationElement\", \"element\"), "
            "(\"DataRoomConfiguration\", \"elements\"), (\"DataRoom\", "
            "\"initial_configuration\")] }");
  // The conversion keeps the whole display text, path included, so callers that only handle
  // compile errors lose nothing.
  EXPECT_EQ(e.to_compile_error().message(), e.display());

  // With no pairs pushed, the description follows the common prefix directly and the debug form
  // shows an empty stack.
  const DecodeError bare("buffer underflow");
  EXPECT_EQ(bare.display(), "failed to decode Protobuf message: buffer underflow");
  EXPECT_EQ(bare.debug(), "DecodeError { description: \"buffer underflow\", stack: [] }");
}

TEST(ProtoCodec, FramingIgnoresWhatFollows) {
  // The prefix says three bytes, which hold the id field with the one letter r.
  const Bytes room = hex("03 0A 01 72");
  // A second framed message, or garbage, after the first.
  EXPECT_EQ(decode_data_room_message(concat(room, hex("03 0A 01 73"))).id, "r");
  EXPECT_EQ(decode_data_room_message(concat(room, hex("FF FF 07"))).id, "r");
  // A length of zero is a complete message with every field at its default. That differs from
  // empty input, which has no prefix to read and fails.
  EXPECT_EQ(decode_data_room_message(hex("00")), DataRoom{});
  EXPECT_EQ(to_hex(encode_data_room(DataRoom{})), "00");
  // The largest key (tag 2^29 - 1) is a valid unknown field.
  EXPECT_EQ(decode_data_room_message(hex("06 F8 FF FF FF 0F 00")), DataRoom{});
}

TEST(ProtoCodec, UnknownFieldsOfEveryWireTypeAreSkippedAndDropped) {
  // Tag 9 as varint, fixed64, bytes, a group holding one of each and a nested
  // group, and fixed32, around the room's id.
  const Bytes body = hex(
      "48 96 01"
      "49 01 02 03 04 05 06 07 08"
      "4A 02 AA BB"
      "0A 01 72"
      "4B 08 01 11 00 00 00 00 00 00 00 00 1A 01 00 5B 25 01 02 03 04 5C 15 00 00 00 00 4C"
      "4D 01 02 03 04");
  // One byte is enough for the prefix only because the body has 52 bytes; from 128 on, a varint
  // length needs two.
  Bytes framed = {static_cast<std::uint8_t>(body.size())};
  framed = concat(framed, body);
  const DataRoom room = decode_data_room_message(framed);
  EXPECT_EQ(room, DataRoom{.id = "r"});
  // Unknown fields are not kept for writing back: of the 52 bytes read, only the three of the id
  // return, behind their prefix.
  EXPECT_EQ(to_hex(encode_data_room(room)), "03 0A 01 72");

  // Unknown fields inside nested messages, and in a kind without fields.
  const DataRoom nested = decode_data_room_message(hex("0A 22 08 48 01 0A 04 4A 00 48 00"));
  EXPECT_EQ(nested, DataRoom{.governance_protocol = GovernanceProtocol{StaticDataRoomPolicy{}}});
}

// The entries of a list need not be adjacent on the wire. Entries found after other fields are
// appended to those already read, so nothing is lost or replaced.
TEST(ProtoCodec, ListsKeepEveryOccurrenceAroundOtherFields) {
  // Dependencies around every other kind of field, an unknown group among
  // them, a two-byte and a three-byte length: all five in order.
  const std::string long_text(200, 'l');
  const std::string longer_text(20000, 'm');
  Bytes body = hex(
      "12 01 61 4B 08 01 4C 12 01 62 49 00 00 00 00 00 00 00 00 12 01 63 4D 00 00 00 00 18 01");
  // C8 01 is the length 200, as 72 plus 1 times 128. The longer text below uses A0 9C 01, which is
  // 32 plus 28 times 128 plus 16384, or 20000.
  body = concat(body, hex("12 C8 01"));
  body.insert(body.end(), long_text.begin(), long_text.end());
  body = concat(body, hex("48 05 0A 01 07 12 A0 9C 01"));
  body.insert(body.end(), longer_text.begin(), longer_text.end());
  // The writer works on a bare pointer, so the buffer must already have the exact size of the
  // varint. With a body above 16383 bytes, that is three bytes.
  Bytes framed(varint_size(body.size()));
  Writer w{framed.data()};
  w.varint(body.size());
  framed = concat(framed, body);
  const auto branch = decode_with_length_prefix<ComputeNodeBranch>(framed);
  EXPECT_EQ(branch.dependencies,
            (std::vector<std::string>{"a", "b", "c", long_text, longer_text}));
  EXPECT_EQ(branch.config, Bytes{7});
  EXPECT_EQ(branch.output_format, ComputeNodeFormat::Zip);

  // Elements around an unknown group.
  const auto configuration = decode_with_length_prefix<DataRoomConfiguration>(
      hex("0E 0A 03 0A 01 61 4B 4C 0A 00 0A 03 0A 01 62"));
  // The element without content in the middle counts as an entry with default values; dropping it
  // would leave two. The check is fatal because the next lines index the list.
  ASSERT_EQ(configuration.elements.size(), 3u);
  EXPECT_EQ(configuration.elements[0].id, "a");
  EXPECT_EQ(configuration.elements[1].id, "");
  EXPECT_EQ(configuration.elements[2].id, "b");

  // A list that ends in a broken occurrence, or starts with one, fails in it.
  const auto configuration_failure = [](const char* bytes) {
    return decode_failure([&] { decode_with_length_prefix<DataRoomConfiguration>(hex(bytes)); });
  };
  // Two empty elements are read, then the third claims nine bytes where none are left. The error
  // names the list field but not the position of the entry.
  EXPECT_EQ(configuration_failure("06 0A 00 0A 00 0A 09"),
            kPrefix + "DataRoomConfiguration.elements: buffer underflow");
  EXPECT_EQ(configuration_failure("02 0A 7F"),
            kPrefix + "DataRoomConfiguration.elements: buffer underflow");
  // The second key has the tag of the list but the wire type of a number. A known tag with the
  // wrong wire type is an error; it is not skipped as an unknown field.
  EXPECT_EQ(configuration_failure("04 0A 00 08 01"),
            kPrefix +
                "DataRoomConfiguration.elements: invalid wire type: Varint (expected "
                "LengthDelimited)");
  EXPECT_EQ(decode_failure([] { decode_with_length_prefix<ComputeNodeBranch>(hex("02 10 01")); }),
            kPrefix +
                "ComputeNodeBranch.dependencies: invalid wire type: Varint (expected "
                "LengthDelimited)");
}

// Lengths 1 to 24 with every position in each make 300 placements, so a check that handles several
// bytes at a time is tried both inside a block and in the leftover bytes.
TEST(ProtoCodec, StringChecksSeeEveryByte) {
  // A bad byte, a cut sequence and a good two-byte letter at every position
  // of strings of 1 to 24 bytes.
  for (std::size_t length = 1; length <= 24; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      // Both lengths are written as single bytes, which holds because the id has at most 24 bytes
      // and the body at most 26.
      const auto room_with_id = [&](const Bytes& id) {
        Bytes body = {0x0A, static_cast<std::uint8_t>(id.size())};
        body = concat(body, id);
        return concat({static_cast<std::uint8_t>(body.size())}, body);
      };
      Bytes id(length, 'a');
      // FF occurs nowhere in UTF-8, so it must be refused wherever it stands.
      id[at] = 0xFF;
      EXPECT_EQ(room_failure(room_with_id(id)),
                kPrefix + "DataRoom.id: invalid string value: data is not UTF-8 encoded")
          << length << " " << at;
      // C3 is the first byte of a two-byte letter. In the last position the string ends before the
      // second byte, so it is refused just like a bad byte.
      id[at] = 0xC3;
      if (at + 1 == length) {
        EXPECT_EQ(room_failure(room_with_id(id)),
                  kPrefix + "DataRoom.id: invalid string value: data is not UTF-8 encoded")
            << length << " " << at;
      } else {
        // A9 completes the letter. The rest stays plain ASCII, so the string is valid at every
        // position and must come back unchanged.
        id[at + 1] = 0xA9;
        const std::string expected(id.begin(), id.end());
        EXPECT_EQ(decode_data_room_message(room_with_id(id)).id, expected) << length << " " << at;
      }
    }
  }
}

// Tags beyond the ones the platform uses, up to the largest a key can carry.
struct FarTags {
  std::string near{};
  // The empty alternative stands for no choice made. The two others have tags far apart, 2 and
  // 1000, yet fill the same member.
  std::variant<std::monostate, ComputeNodeLeaf, ComputeNodeProtocol> choice{};
  std::string edge{};
  std::vector<std::string> far{};
  std::uint32_t farthest = 0;

  // Tags stop at 536870911, or 2^29 - 1, because a key has 32 bits and the lowest three hold the
  // wire type. The tags 255 and 256 are neighbours on either side of what fits in one byte.
  TZR_PROTO_MESSAGE(FarTags,
                    TZR_PROTO_FIELD(1, near),
                    TZR_PROTO_ONEOF(choice,
                                    TZR_PROTO_VARIANT(2, "Small", ComputeNodeLeaf),
                                    TZR_PROTO_VARIANT(1000, "Large", ComputeNodeProtocol)),
                    TZR_PROTO_FIELD(255, edge),
                    TZR_PROTO_FIELD(256, far),
                    TZR_PROTO_FIELD(536870911, farthest))
};

TEST(ProtoCodec, LargeTagsFindTheirFields) {
  // A key is the tag times eight plus the wire type. For tag 1000 with a length-delimited value
  // that is 8002, written C2 3E, which reads back as 66 plus 62 times 128.
  const FarTags value{.near = "a", .choice = ComputeNodeProtocol{3}, .edge = "b", .far = {"c", "d"},
                      .farthest = 7};
  const std::string written =
      "0A 01 61 C2 3E 02 08 03 FA 0F 01 62 82 10 01 63 82 10 01 64 F8 FF FF FF 0F 07";
  EXPECT_EQ(to_hex(encode_message(value)), written);
  // The prefix is a single byte here, so bodies passed to this helper must stay below 128 bytes.
  const auto decode = [](const std::string& body) {
    const Bytes bytes = hex(body);
    const Bytes prefix = {static_cast<std::uint8_t>(bytes.size())};
    return decode_with_length_prefix<FarTags>(concat(prefix, bytes));
  };
  // Reading back in the written order is the simple case; the next check shuffles the fields.
  // There the later variant wins over the earlier one, and the two list entries keep their
  // relative order.
  EXPECT_EQ(decode(written), value);
  // Any order, with unknown tags 257 and 999 and the small variant replaced
  // by the large one.
  EXPECT_EQ(decode("F8 FF FF FF 0F 07 82 10 01 63 8A 10 01 00 12 02 08 01 FA 0F 01 62 "
                   "B8 3E 05 C2 3E 02 08 03 0A 01 61 82 10 01 64"),
            value);
  EXPECT_EQ(decode_failure([&] { decode("FA 0F 01 FF"); }),
            kPrefix + "FarTags.edge: invalid string value: data is not UTF-8 encoded");
  EXPECT_EQ(decode_failure([&] { decode("80 10 01"); }),
            kPrefix + "FarTags.far: invalid wire type: Varint (expected LengthDelimited)");
  // The version's varint is cut off after 80. The path names the member, FarTags.choice, and not
  // the variant's own name "Large".
  EXPECT_EQ(decode_failure([&] { decode("C2 3E 02 08 80"); }),
            kPrefix + "ComputeNodeProtocol.version: FarTags.choice: invalid varint");
}

// A message type that holds itself, to reach the nesting limit.
struct Nest {
  // A vector may be declared with the type that is still being defined, which is what makes an
  // unlimited depth possible here.
  std::vector<Nest> child;
  std::string text;

  TZR_PROTO_MESSAGE(Nest, TZR_PROTO_FIELD(1, child), TZR_PROTO_FIELD(2, text))
};

// Makes a chain with one child per message; levels counts the outermost message too and must be at
// least 1. Only the innermost message gets the text, so the tests can tell that the bottom was
// reached.
Nest nest(int levels, const std::string& innermost_text) {
  Nest top;
  top.text = levels == 1 ? innermost_text : "";
  // The pointer follows the chain downwards. It stays valid because each child list gets exactly
  // one entry and never has to move it.
  Nest* cur = &top;
  for (int level = 2; level <= levels; ++level) {
    cur->child.emplace_back();
    cur = &cur->child.back();
    if (level == levels) cur->text = innermost_text;
  }
  return top;
}

std::string nest_failure(const Bytes& bytes) {
  return decode_failure([&] { decode_with_length_prefix<Nest>(bytes); });
}

// The outermost message counts as level 1, so 100 messages in a chain are accepted and the next
// one is refused. The limit guards the decoder's recursion against input that nests without end.
TEST(ProtoCodec, MessagesNestAHundredLevelsDeep) {
  const Nest hundred = nest(100, "deep");
  const Bytes bytes = encode_with_length_prefix(hundred);
  EXPECT_EQ(decode_with_length_prefix<Nest>(bytes), hundred);

  // The 101st message is refused on entry, and the error then passes through the child field of
  // each of the 100 messages around it.
  std::string hundred_pairs;
  for (int i = 0; i < 100; ++i) hundred_pairs += "Nest.child: ";
  EXPECT_EQ(nest_failure(encode_with_length_prefix(nest(101, ""))),
            kPrefix + hundred_pairs + "recursion limit reached");

  // Inside the level-100 message: strings are read, unknown fields are not.
  auto innermost_with = [](const Bytes& fields) {
    // Places raw fields directly in the level-100 message. Each of the 99 rounds puts the child
    // key and a length in front of what exists so far, working from the inside out. The length
    // grows as it goes, so its varint size is computed each time.
    Bytes inner = fields;
    for (int level = 99; level >= 1; --level) {
      Bytes outer = {0x0A};
      Bytes length(varint_size(inner.size()));
      Writer w{length.data()};
      w.varint(inner.size());
      outer = concat(outer, length);
      inner = concat(outer, inner);
    }
    Bytes framed(varint_size(inner.size()));
    Writer w{framed.data()};
    w.varint(inner.size());
    return concat(framed, inner);
  };
  // Reading a known string takes no nesting level of its own, so it works at the deepest level
  // allowed.
  EXPECT_EQ(decode_with_length_prefix<Nest>(innermost_with(hex("12 01 61"))), nest(100, "a"));
  std::string ninety_nine_pairs;
  for (int i = 0; i < 99; ++i) ninety_nine_pairs += "Nest.child: ";
  // The bytes 18 01 are an unknown number with tag 3. Skipping it takes a further level even
  // though it is no message, so it fails in level 100 itself, which has only 99 child fields
  // around it.
  EXPECT_EQ(nest_failure(innermost_with(hex("18 01"))),
            kPrefix + ninety_nine_pairs + "recursion limit reached");
}

// Groups are skipped by recursion as well, so they share the limit with messages.
TEST(ProtoCodec, SkippedGroupsTakeNestingLevels) {
  // The outermost message is level 1, so 99 nested groups fit and 100 do not.
  auto groups = [](int count) {
    // 4B opens and 4C closes a group with tag 9. All the openings come first, so the groups lie
    // inside one another and not side by side.
    Bytes body;
    for (int i = 0; i < count; ++i) body.push_back(0x4B);
    for (int i = 0; i < count; ++i) body.push_back(0x4C);
    Bytes framed(varint_size(body.size()));
    Writer w{framed.data()};
    w.varint(body.size());
    return concat(framed, body);
  };
  EXPECT_EQ(decode_data_room_message(groups(99)), DataRoom{});
  // No path is added, since the groups are unknown fields directly in the room and not part of any
  // known one.
  EXPECT_EQ(room_failure(groups(100)), kPrefix + "recursion limit reached");
}

// Covers which values are written at all. Plain fields vanish at their default, optional ones are
// written whenever they are set, and list entries always are.
TEST(ProtoCodec, OmissionRules) {
  using namespace tzr::proto::workers;
  // Plain defaults are left out; 0 and false never appear.
  EXPECT_EQ(to_hex(encode_message(ComputeNodeBranch{})), "");
  // A negative enumeration takes ten bytes and reads back.
  const ComputeNodeBranch negative{.output_format = ComputeNodeFormat{-1}};
  const Bytes negative_bytes = encode_message(negative);
  // The number is extended with its sign to 64 bits before it is written, which fills all ten
  // bytes of a varint. With the key that makes 11, the 0B used as prefix below.
  EXPECT_EQ(to_hex(negative_bytes), "18 FF FF FF FF FF FF FF FF FF 01");
  EXPECT_EQ(decode_with_length_prefix<ComputeNodeBranch>(concat(hex("0B"), negative_bytes)),
            negative);
  // AC 02 is 44 plus 2 times 128, so a number without a name in the enumeration is written like
  // any other.
  EXPECT_EQ(to_hex(encode_message(ComputeNodeBranch{.output_format = ComputeNodeFormat{300}})),
            "18 AC 02");

  // Floats: 0.0 and -0.0 left out, NaN and 0.5 written (4 bytes little-endian).
  synth_data::SyntheticDataConfiguration synth;
  // Negative zero compares equal to zero, so it counts as the default and its sign is lost on the
  // way.
  synth.epsilon = -0.0f;
  EXPECT_EQ(to_hex(encode_message(synth)), "");
  // NaN compares unequal to everything, zero included, so it is not taken for the default and does
  // get written.
  synth.epsilon = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(to_hex(encode_message(synth)), "1D 00 00 C0 7F");
  synth.epsilon = 0.5f;
  EXPECT_EQ(to_hex(encode_message(synth)), "1D 00 00 00 3F");

  // Presence: an optional field is written at its default; a plain one is not.
  dataset_sink::DatasetSinkWorkerConfiguration sink;
  EXPECT_EQ(to_hex(encode_message(sink)), "");
  // Setting the optional field to an empty string is enough for it to appear, as a key and a
  // length of zero.
  sink.dataset_import_id = "";
  EXPECT_EQ(to_hex(encode_message(sink)), "1A 00");
  container::StaticImage image{.minimum_container_memory_size = 0,
                               .extra_chunk_cache_size_to_available_memory_ratio = 0.0f};
  // Both zeros are written because the fields are optional: 30 00 is the memory size and 3D with
  // four zero bytes the ratio. The same 0.0 in the plain epsilon field above was left out.
  EXPECT_EQ(to_hex(encode_message(image)), "30 00 3D 00 00 00 00");

  // Repeated fields keep defaults and duplicates in order.
  const ComputeNodeBranch deps{.dependencies = {"", "a", "a"}};
  // The empty entry takes two bytes, 12 00. Leaving it out would shorten the list and shift the
  // entries after it.
  EXPECT_EQ(to_hex(encode_message(deps)), "12 00 12 01 61 12 01 61");
}

TEST(ProtoCodec, FloatsDecodeWithTheirWireType) {
  using workers::synth_data::SyntheticDataConfiguration;
  EXPECT_EQ(decode_with_length_prefix<SyntheticDataConfiguration>(hex("05 1D 00 00 80 3F")).epsilon,
            1.0f);
  // A float needs four bytes and only two follow, so the input runs out inside the field and the
  // path names it.
  EXPECT_EQ(decode_failure([] {
              decode_with_length_prefix<SyntheticDataConfiguration>(hex("03 1D 00 00"));
            }),
            kPrefix + "SyntheticDataConfiguration.epsilon: buffer underflow");
  EXPECT_EQ(decode_failure([] {
              decode_with_length_prefix<SyntheticDataConfiguration>(hex("02 18 01"));
            }),
            kPrefix +
                "SyntheticDataConfiguration.epsilon: invalid wire type: Varint (expected "
                "ThirtyTwoBit)");
}

TEST(ProtoCodec, ScalarsKeepTheirLowBits) {
  // uint32 takes the low 32 bits; uint64 all 64; bool any non-zero.
  const auto protocol =
      decode_with_length_prefix<ComputeNodeProtocol>(hex("06 08 83 80 80 80 10"));
  // The varint holds 2^32 + 3. The upper part is cut off without an error, which leaves 3.
  EXPECT_EQ(protocol.version, 3u);
  const auto airlock =
      decode_with_length_prefix<ComputeNodeAirlock>(hex("06 08 80 80 80 80 20"));
  // The last byte, 20, adds 32 times 2^28, or 2^33. The field has 64 bits, so nothing is cut off.
  EXPECT_EQ(airlock.quota_bytes, 1ull << 33);
  const auto leaf = decode_with_length_prefix<ComputeNodeLeaf>(hex("02 08 02"));
  EXPECT_TRUE(leaf.is_required);
  // The 2 that was read became a plain true, so it is written back as 1; such input does not
  // survive byte for byte.
  EXPECT_EQ(to_hex(encode_message(leaf)), "08 01");
  // Any enumeration number is kept.
  const auto branch = decode_with_length_prefix<ComputeNodeBranch>(hex("02 18 07"));
  EXPECT_EQ(static_cast<int>(branch.output_format), 7);
}

// The size is computed without encoding, and buffers and prefixes depend on it, so it has to agree
// at every level of nesting.
TEST(ProtoCodec, EncodedSizeMatchesTheEncoding) {
  DataRoom room{.id = "room", .governance_protocol = GovernanceProtocol{}};
  auto& elements = room.initial_configuration.emplace().elements;
  // Ids grow from 0 to 299 bytes and configurations from 0 to 897 in steps of three. Their lengths
  // therefore cross from one varint byte to two at 128, at different elements for each, and the
  // first element has both empty.
  for (int i = 0; i < 300; ++i) {
    elements.push_back(ConfigurationElement{
        .id = std::string(static_cast<std::size_t>(i), 'x'),
        .element = ComputeNode{.node = ComputeNodeBranch{.config = Bytes(static_cast<std::size_t>(i) * 3, 1),
                                                         .protocol = ComputeNodeProtocol{}}}});
  }
  const Bytes framed = encode_data_room(room);
  EXPECT_EQ(encoded_size(room), encode_message(room).size());
  // encoded_size() counts the message without its prefix, so the framed size adds the varint that
  // holds it.
  EXPECT_EQ(framed.size(), varint_size(encoded_size(room)) + encoded_size(room));
  // The governance protocol without a kind and the protocol with version 0 must come back as
  // present, although both are empty on the wire.
  EXPECT_EQ(decode_data_room_message(framed), room);
}

// Entries of a list can be encoded ahead of time and handed over as bytes. The result must match a
// message that held them all as values, in the order of the arguments.
TEST(ProtoCodec, FieldsFromEncodedPartsMatchTheirValues) {
  // A repeated field in the middle of the writing order, with elements of its own.
  auto grant = [](std::string id) { return Permission{ExecuteComputePermission{std::move(id)}}; };
  UserPermission user{
      .email = "a@x", .permissions = {grant("own")}, .authentication_method_id = "m"};
  // Each collection is tied to one repeated field through the member pointer, which tells the
  // encoder where its bytes belong.
  EncodedOccurrences<&UserPermission::permissions> first, second, none;
  first.append(grant("one"));
  first.append(Permission{DryRunPermission{}});
  second.append(grant(std::string(200, 'z')));  // a length of two varint bytes
  UserPermission whole = user;
  whole.permissions.push_back(grant("one"));
  whole.permissions.push_back(Permission{DryRunPermission{}});
  whole.permissions.push_back(grant(std::string(200, 'z')));
  // The user's own permission comes first, then the parts in argument order; the empty one adds
  // nothing. The authentication method still follows after all of them, as its place in the field
  // order requires.
  EXPECT_EQ(to_hex(encode_with_length_prefix(user, first, none, second)),
            to_hex(encode_with_length_prefix(whole)));

  // The last field, long enough that the message's own size takes three varint bytes.
  ConfigurationCommit commit{.id = "c", .data_room_history_pin = Bytes(32, 7)};
  ConfigurationCommit expected = commit;
  // Two collections for the same field keep additions and changes apart, however they are mixed
  // while the loop runs.
  EncodedOccurrences<&ConfigurationCommit::modifications> added, changed;
  std::vector<ConfigurationModification> later;
  for (int i = 0; i < 300; ++i) {
    ConfigurationElement element{.id = std::string(static_cast<std::size_t>(i), 'e'),
                                 .element = UserPermission{.email = "u"}};
    // Every third element becomes a change, which gives 100 changes and 200 additions.
    if (i % 3 == 0) {
      later.push_back({ChangeModification{element}});
      changed.append(later.back());
    } else {
      expected.modifications.push_back({AddModification{element}});
      added.append(expected.modifications.back());
    }
  }
  // The changes are joined on only after the loop, because the encoder writes all of added before
  // any of changed. Adding them as they arise would give the expected list a different order and
  // different bytes.
  expected.modifications.insert(expected.modifications.end(), later.begin(), later.end());
  const Bytes framed = encode_with_length_prefix(commit, added, changed);
  EXPECT_EQ(framed, encode_configuration_commit(expected));
  // Above 16383 bytes the length prefix needs three varint bytes, and this confirms that the
  // message is really that long. The ids alone add up to 44850 bytes.
  EXPECT_GT(framed.size(), std::size_t{1} << 14);

  // Releasing discards the collected bytes, so it has to come after the encoding that uses them.
  added.release();
  EXPECT_TRUE(added.bytes().empty());
}

}  // namespace
