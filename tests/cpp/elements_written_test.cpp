// Elements added to a list that a room writer writes out as it is built give
// the bytes of the same elements added as values, in the same order, and the
// list keeps their ids; refusals happen before anything is added.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tzr/core/error.hpp"
#include "tzr/elements/written.hpp"
#include "tzr/proto/data_room/data_room.hpp"
#include "tzr/proto/data_room/room_writer.hpp"

namespace {

using namespace tzr;
using namespace tzr::proto::data_room;
using elements::Elements;
using elements::WorkerProtocols;

const WorkerProtocols kProtocols = {{"driver", 3}, {"zero", 0}, {"", 7}};

// Containers with every setting on and off: optionals set to zero are still
// written, empty command parts are kept, empty mount texts left out.
void add_containers(Elements& list) {
  using tzr::proto::workers::container::MountPoint;
  const std::vector<std::string> command = {"python", "", "/input/run.py"};
  const std::vector<MountPoint> mounts = {
      {.path = "run.py", .dependency = "script"}, {.path = "", .dependency = ""},
      {.path = std::string(200, 'p'), .dependency = "data"}};
  elements::add_container_element(list, "c1", "Container one", command, mounts,
                                  {"script", "data"}, {}, "driver", kProtocols);
  elements::add_container_element(list, "c2", "", command, mounts, {},
                                  {.logs_on_error = true,
                                   .logs_on_success = true,
                                   .minimum_container_memory_size = 0,
                                   .extra_chunk_cache_size_to_available_memory_ratio = 0.0F,
                                   .unrestricted_network = true},
                                  "zero", kProtocols);
  elements::add_container_element(list, "", "c3", {}, {}, {"x"},
                                  {.logs_on_success = true,
                                   .minimum_container_memory_size = 2147483648ULL,
                                   .extra_chunk_cache_size_to_available_memory_ratio = 0.5F},
                                  12u, "");
  // A configuration longer than 127 bytes, so its length takes two bytes.
  const std::vector<std::string> long_command(40, "--flag");
  elements::add_container_element(list, "c4", "c4", long_command, mounts, {},
                                  {.logs_on_error = true}, 300u, "python");
}

// Adds the same mix of elements to `list`: values built by the caller,
// static content of every shape, leaves both ways.
void add_mix(Elements& list) {
  list.push_back(elements::make_leaf_element("before", "Before", true));
  elements::add_static_content_element(list, "s1", "Script one", std::string_view("print(1)"),
                                       "driver", kProtocols);
  elements::add_leaf_element(list, "leaf_required", "Leaf", true);
  elements::add_leaf_element(list, "leaf_optional", "", false);
  // Empty content, empty names, a protocol of 0, an empty specification id:
  // the fields proto3 leaves out.
  elements::add_static_content_element(list, "", "", std::string_view(), "zero", kProtocols);
  elements::add_static_content_element(list, "s3", "Script three", std::string_view("x"), "",
                                       kProtocols);
  const std::vector<std::uint8_t> large(70000, 'a');  // lengths of three bytes
  elements::add_static_content_element(list, "s4", "s4", std::span<const std::uint8_t>(large),
                                       "driver", kProtocols);
  elements::add_static_content_element(list, "s5", "Given protocol", std::string_view("y"), 9u,
                                       "python");
  add_containers(list);
  list.push_back(elements::make_leaf_element("after", "After", false));
}

TEST(WrittenElements, WritesTheBytesOfTheElementValuesInOrder) {
  const DataRoom head{.id = "room", .name = "Room"};
  Elements values;
  add_mix(values);
  for (const auto& element : values) {
    // Nothing is open on this list: every element is a full value.
    EXPECT_FALSE(std::holds_alternative<std::monostate>(element.element)) << element.id;
  }
  DataRoom whole = head;
  whole.initial_configuration = DataRoomConfiguration{.elements = values};
  const proto::Bytes expected = encode_data_room(whole);

  DataRoomWriter writer(head);
  Elements written_list;
  {
    elements::WrittenElements written(written_list, writer);
    EXPECT_EQ(elements::WrittenElements::of(written_list), &written);
    EXPECT_EQ(elements::WrittenElements::of(values), nullptr);
    add_mix(written_list);
    written.write_out();
  }
  EXPECT_EQ(elements::WrittenElements::of(written_list), nullptr);
  const proto::EncodedBytes bytes = std::move(writer).finish();
  ASSERT_EQ(bytes.size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.data()));

  // The list still names every element, in order: later builders look back by id.
  ASSERT_EQ(written_list.size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(written_list[i].id, values[i].id);
}

TEST(WrittenElements, GrantsEncodedAsGivenGiveTheMembersElementValue) {
  using Kind = elements::EncodedGrants::Kind;
  const std::vector<Permission> permissions = {
      {RetrieveDataRoomStatusPermission{}},
      {ExecuteComputePermission{.compute_node_id = "node"}},
      {LeafCrudPermission{.leaf_node_id = std::string(300, 'l')}},
      {RetrieveComputeResultPermission{.compute_node_id = ""}},
      {UpdateDataRoomStatusPermission{}},
      {MergeConfigurationCommitPermission{}},
      {RetrieveComputeResultPermission{.compute_node_id = "given as a value"}},
      {LeafCrudPermission{.leaf_node_id = "leaf"}},
      {}};
  elements::EncodedGrants grants;
  grants.add(permissions[0]);
  grants.add(Kind::ExecuteCompute, "node");
  grants.add(Kind::LeafCrud, std::string(300, 'l'));
  grants.add(Kind::RetrieveComputeResult, "");
  grants.add(Kind::UpdateDataRoomStatus, "");
  for (std::size_t i = 5; i < permissions.size(); ++i) grants.add(permissions[i]);

  const DataRoom head{.id = "room"};
  DataRoom whole = head;
  whole.initial_configuration = DataRoomConfiguration{
      .elements = {ConfigurationElement{
          .id = "participant_a@b.c",
          .element = UserPermission{.email = "a@b.c",
                                    .permissions = permissions,
                                    .authentication_method_id = "authentication_method"}}}};
  const proto::Bytes expected = encode_data_room(whole);
  DataRoomWriter writer(head);
  elements::write_user_permission(writer, "participant_", "a@b.c", "a@b.c", grants.bytes(),
                                  "authentication_method");
  const proto::EncodedBytes bytes = std::move(writer).finish();
  ASSERT_EQ(bytes.size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.data()));
}

TEST(WrittenElements, AnUnknownSpecificationIsRefusedBeforeAnythingIsAdded) {
  for (const bool open : {false, true}) {
    DataRoomWriter writer(DataRoom{});
    Elements list;
    std::optional<elements::WrittenElements> written;
    if (open) written.emplace(list, writer);
    list.push_back(elements::make_leaf_element("first", "First", false));
    try {
      elements::add_static_content_element(list, "s", "s", std::string_view("x"), "missing",
                                           kProtocols);
      ADD_FAILURE() << "an unknown specification was accepted";
    } catch (const CompileError& e) {
      EXPECT_EQ(e.message(), "No enclave specification found for 'missing'");
    }
    try {
      elements::add_container_element(list, "c", "c", {}, {}, {}, {}, "missing", kProtocols);
      ADD_FAILURE() << "an unknown specification was accepted";
    } catch (const CompileError& e) {
      EXPECT_EQ(e.message(), "No enclave specification found for 'missing'");
    }
    EXPECT_EQ(list.size(), 1u) << open;
    if (open) {
      // Only the element added before went out.
      written->write_out();
      written.reset();
      const proto::EncodedBytes bytes = std::move(writer).finish();
      const proto::Bytes expected = encode_data_room(DataRoom{
          .initial_configuration = DataRoomConfiguration{
              .elements = {elements::make_leaf_element("first", "First", false)}}});
      ASSERT_EQ(bytes.size(), expected.size());
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.data()));
    }
  }
}

}  // namespace
