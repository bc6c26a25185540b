// A room written element by element gives the bytes of the same room encoded
// as one value, whatever the sizes of its lengths.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tzr/proto/data_room/data_room.hpp"
#include "tzr/proto/data_room/room_writer.hpp"

namespace {

using namespace tzr::proto;
using namespace tzr::proto::data_room;

// Builds a compute node element whose encoded size the caller steers through config_bytes, since
// the config payload is the only part that grows freely. The index keeps ids and names distinct,
// so swapped or repeated elements would show up in the comparison.
ConfigurationElement branch(std::size_t i, std::size_t config_bytes) {
  return ConfigurationElement{
      .id = "node_" + std::to_string(i),
      .element = ComputeNode{.node_name = "Node " + std::to_string(i),
                             .node = ComputeNodeBranch{.config = Bytes(config_bytes, 7),
                                                       .dependencies = {"a", "b"},
                                                       .protocol = ComputeNodeProtocol{.version = 2},
                                                       .attestation_specification_id = "spec"}}};
}

// The other kind of element, with two permissions of different kinds, so mixed lists exercise more
// than one alternative of the element and of its nested messages.
ConfigurationElement participant(std::size_t i) {
  return ConfigurationElement{
      .id = "participant_" + std::to_string(i),
      .element = UserPermission{.email = "user" + std::to_string(i) + "@example.com",
                                .permissions = {Permission{ExecuteComputePermission{.compute_node_id = "n"}},
                                                Permission{LeafCrudPermission{.leaf_node_id = "l"}}},
                                .authentication_method_id = "authentication_method"}};
}

// Each case is encoded once as a whole value, and that encoding is the reference for three ways of
// writing: default memory, own memory with a chosen first size, and caller memory.
TEST(DataRoomWriter, WritesTheBytesOfTheRoomValue) {
  struct Case {
    const char* what;
    // Holds the room's fields without a configuration; the elements are passed to the writer one
    // at a time.
    DataRoom head;
    std::vector<ConfigurationElement> elements;
  };
  // Of the 300 elements, 100 are participants and 200 are branches with 90 config bytes each.
  // Those configs alone make 18000 bytes, beyond 16383, the largest length that fits a two-byte
  // varint.
  std::vector<ConfigurationElement> many;
  // Over 16 KB of elements: the configuration's and the room's lengths take three bytes.
  for (std::size_t i = 0; i < 300; ++i) many.push_back(i % 3 == 0 ? participant(i) : branch(i, 90));
  // The config is 3145728 bytes, and lengths from 2097152 upwards need a four-byte varint.
  std::vector<ConfigurationElement> large_one = {branch(0, 3 << 20)};
  std::vector<Case> cases = {
      {"no fields, no elements", DataRoom{}, {}},
      {"fields, no elements",
       DataRoom{.id = "room", .name = "Name", .description = "About",
                .governance_protocol = GovernanceProtocol{.policy = StaticDataRoomPolicy{}}},
       {}},
      {"a few elements", DataRoom{.id = "room", .name = "Name"}, {branch(1, 3), participant(2)}},
      {"lengths of three bytes",
       DataRoom{.id = std::string(200, 'r'),
                .governance_protocol = GovernanceProtocol{.policy = AffectedDataOwnersApprovePolicy{}}},
       many},
      {"an element of megabytes", DataRoom{.description = "big"}, large_one},
  };
  for (const auto& c : cases) {
    DataRoomWriter writer(c.head);
    for (const auto& element : c.elements) writer.append(element);
    const EncodedBytes written = std::move(writer).finish();

    DataRoom whole = c.head;
    // Set even when there are no elements, so the writer's output must then equal a room whose
    // configuration is present but empty.
    whole.initial_configuration = DataRoomConfiguration{.elements = c.elements};
    const Bytes expected = encode_data_room(whole);
    // Has to stop the test on a mismatch, because the comparison below reads expected.size() bytes
    // from the written data.
    ASSERT_EQ(written.size(), expected.size()) << c.what;
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), written.data())) << c.what;
    EXPECT_EQ(decode_data_room_message(written), whole) << c.what;

    // The writer's own memory first sized for less, exactly or far more
    // than the elements take.
    for (const std::size_t first : {std::size_t{1}, std::size_t{100}, expected.size(),
                                    std::size_t{8} << 20}) {
      DataRoomWriter sized(c.head, first);
      for (const auto& element : c.elements) sized.append(element);
      // Must be asked before finish() consumes the writer. The elements are part of the message,
      // so they can't take more than its full size.
      EXPECT_LE(sized.elements_size(), expected.size()) << c.what;
      const EncodedBytes bytes = std::move(sized).finish();
      ASSERT_EQ(bytes.size(), expected.size()) << c.what << ", first size " << first;
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.data()))
          << c.what << ", first size " << first;
    }

    // Written into caller memory, whether its first size guessed the
    // lengths right, too short (the elements move back to make room) or too
    // long (they move forward), and whether the memory grows on the way.
    for (const std::size_t expected_size :
         {std::size_t{0}, std::size_t{100}, expected.size(), std::size_t{1} << 20}) {
      // Resizing keeps the bytes written so far but may move them, so grow() returns the current
      // address each time. New bytes are filled with 0xEE, so a position the writer skipped
      // differs from the expected zero or field byte.
      struct VectorMemory final : DataRoomWriter::Memory {
        Bytes bytes;
        std::uint8_t* grow(std::size_t size) override {
          bytes.resize(size, 0xEE);
          return bytes.data();
        }
      } memory;
      DataRoomWriter in_place(c.head, memory, expected_size);
      for (const auto& element : c.elements) in_place.append(element);
      // The returned size is what counts, not the vector's, which may have been grown beyond the
      // end of the message.
      const std::size_t size = std::move(in_place).finish_in_place();
      ASSERT_EQ(size, expected.size()) << c.what << ", first size " << expected_size;
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), memory.bytes.begin()))
          << c.what << ", first size " << expected_size;
    }
  }
}

// The head already holds participant(9), yet the decoded room must contain just branch(1, 4):
// appended elements replace the head's configuration instead of extending it.
TEST(DataRoomWriter, AHeadWithAConfigurationIsWrittenWithTheAppendedElementsOnly) {
  DataRoom head{.id = "room"};
  head.initial_configuration = DataRoomConfiguration{.elements = {participant(9)}};
  DataRoomWriter writer(head);
  writer.append(branch(1, 4));
  DataRoom expected{.id = "room"};
  expected.initial_configuration = DataRoomConfiguration{.elements = {branch(1, 4)}};
  EXPECT_EQ(decode_data_room_message(std::move(writer).finish()), expected);
}

}  // namespace
