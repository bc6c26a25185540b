// Node builder settings that no served version sets away from their default
// yet: a profile that sets them changes exactly the part it names.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tzr/assets/assets.hpp"
#include "tzr/data_science/v2/node_compiler.hpp"
#include "tzr/proto/codec.hpp"

namespace {

namespace ds = tzr::data_science;
namespace v2 = tzr::data_science::v2;
namespace dr = tzr::proto::data_room;
namespace container = tzr::proto::workers::container;

// A required raw leaf, to serve as input to the computations under test. The name is separate from
// the id, so a lookup by id that used the name instead would find nothing.
v2::NodeV2 raw(std::string id, std::string name) {
  return v2::NodeV2{.id = std::move(id),
                    .name = std::move(name),
                    .kind = {v2::LeafNodeV2{.is_required = true, .kind = {v2::RawLeafNode{}}}}};
}

// Wraps any v2 computation kind in a node whose name equals its id. The builder derives element
// ids from that id, so "l" gives "l_container" and "m" gives "m_script", which the tests look up.
template <class Computation>
v2::NodeV2 computation(std::string id, Computation kind) {
  return v2::NodeV2{
      .id = id, .name = id, .kind = {v2::ComputationNodeV2{.kind = {std::move(kind)}}}};
}

// The returned reference points into `elements`, so the caller must keep that list alive while
// using it. A missing id throws runtime_error, and an element that is not a branch compute node
// makes std::get throw, so either one fails the test instead of passing quietly.
const dr::ComputeNodeBranch& branch_of(const ds::shared::Elements& elements,
                                       const std::string& id) {
  for (const auto& element : elements) {
    if (element.id != id) continue;
    return std::get<dr::ComputeNodeBranch>(std::get<dr::ComputeNode>(element.element).node);
  }
  throw std::runtime_error("no element " + id);
}

// Builds the elements of `node` alone. The leaves "r" and "s" are only in the map so that
// dependencies on them resolve; add_node is not called for them, so they put no elements of their
// own in the result. The protocol keys are the specification ids that the test nodes name.
ds::shared::Elements compile(const v2::NodeV2& node, const ds::shared::VersionProfile& profile) {
  v2::NodeMapV2 nodes{{"r", raw("r", "Raw")}, {"s", raw("s", "Other")}, {node.id, node}};
  const ds::shared::WorkerProtocols protocols{{"static", 1}, {"sql", 2}, {"python", 3}};
  ds::shared::Elements elements;
  ds::shared::builders::add_node(node, elements, protocols, nodes, profile);
  return elements;
}

TEST(DataScienceProfile, SqliteMemoryReachesOnlyTheSqliteContainer) {
  const auto node =
      computation("l", v2::SqliteComputationNode{.static_content_specification_id = "static",
                                                 .sqlite_specification_id = "sql",
                                                 .statement = "SELECT 1",
                                                 .dependencies = {{"t", "r"}}});
  // Decodes the container's configuration from its length-prefixed bytes, so the test sees what
  // the builder wrote into the element. The value() call throws if the configuration holds no
  // static image.
  const auto image = [&](const ds::shared::VersionProfile& profile) {
    const auto elements = compile(node, profile);
    return tzr::proto::decode_with_length_prefix<container::ContainerWorkerConfiguration>(
               branch_of(elements, "l_container").config)
        .static_image.value();
  };
  const auto unset = image(v2::profile);
  // With the plain v2 profile the two fields are absent from the encoded message, not present as
  // zero.
  EXPECT_FALSE(unset.minimum_container_memory_size.has_value());
  EXPECT_FALSE(unset.extra_chunk_cache_size_to_available_memory_ratio.has_value());

  ds::shared::VersionProfile with_memory = v2::profile;
  // 268435456 is 256 * 1024 * 1024. Both values differ from the unset state, and 1.0f is exact in
  // binary, so plain equality holds after encoding and decoding.
  with_memory.sqlite_memory = {.minimum_container_memory_size = 268435456,
                               .extra_chunk_cache_size_to_available_memory_ratio = 1.0f};
  const auto set = image(with_memory);
  EXPECT_EQ(set.minimum_container_memory_size, 268435456u);
  EXPECT_EQ(set.extra_chunk_cache_size_to_available_memory_ratio, 1.0f);
  // Everything else of the container stays as it was.
  EXPECT_EQ(set.command, unset.command);
  EXPECT_EQ(set.mount_points, unset.mount_points);
}

TEST(DataScienceProfile, MatchScriptIsTheProfilesAsset) {
  const auto node =
      computation("m", v2::MatchingComputationNode{
                           .static_content_specification_id = "static",
                           .specification_id = "python",
                           .output = "",
                           .dependencies = {"r", "s"},
                           .config = R"({"query":{"==":[{"var":"a.email"},{"var":"b.email"}]}})"});
  // Returns the script as a string of its own, because the elements and the decoded configuration
  // end with the lambda.
  const auto script = [&](const ds::shared::VersionProfile& profile) {
    const auto elements = compile(node, profile);
    const auto config =
        tzr::proto::decode_with_length_prefix<container::StaticContentConfiguration>(
            branch_of(elements, "m_script").config);
    const auto& content = std::get<container::StaticContent>(config.kind).content;
    return std::string(content.begin(), content.end());
  };
  EXPECT_EQ(script(v2::profile), tzr::assets::get("matching/match.py"));
  ds::shared::VersionProfile other = v2::profile;
  // Any asset with other contents would show the switch. Comparing the whole text also shows that
  // the builder puts the script in unaltered.
  other.match_script_asset = "matching/match_filter.py";
  EXPECT_EQ(script(other), tzr::assets::get("matching/match_filter.py"));
}

TEST(DataScienceProfile, WrapperRunsInPlaceOfAPythonMainScript) {
  // Only the language varies between the nodes made here, so a difference in their elements under
  // one profile comes from the language.
  const auto scripting = [](ds::shared::ScriptingLanguage language) {
    return computation("train", v2::ScriptingComputationNode{
                                    .static_content_specification_id = "static",
                                    .scripting_specification_id = "python",
                                    .scripting_language = language,
                                    .main_script = {.name = "main.py", .content = "print(1)"},
                                    .additional_scripts = {{.name = "util.py", .content = "x = 1"}},
                                    .dependencies = {"r"}});
  };
  ds::shared::VersionProfile wrapping = v2::profile;
  wrapping.python_main_script_wrapper = "matching/match_filter.py";  // any asset will do
  const auto elements = compile(scripting(ds::shared::ScriptingLanguage::Python), wrapping);
  std::vector<std::string> ids;
  for (const auto& element : elements) ids.push_back(element.id);
  // The order matters: additional scripts come first, then the main script, its wrapped copy and
  // the container. The check on elements[2] below relies on the wrapped script being third.
  EXPECT_EQ(ids, (std::vector<std::string>{"train_script_0", "train_main_script",
                                           "train_main_script_wrapped", "train_container"}));
  const auto content_of = [&](const std::string& id) {
    const auto config =
        tzr::proto::decode_with_length_prefix<container::StaticContentConfiguration>(
            branch_of(elements, id).config);
    const auto& content = std::get<container::StaticContent>(config.kind).content;
    return std::string(content.begin(), content.end());
  };
  // The wrapper takes over the main script's id, and the user's code moves to the id ending in
  // "_wrapped".
  EXPECT_EQ(content_of("train_main_script"), tzr::assets::get("matching/match_filter.py"));
  EXPECT_EQ(content_of("train_main_script_wrapped"), "print(1)");
  EXPECT_EQ(std::get<dr::ComputeNode>(elements[2].element).node_name, "main.py_wrapped");
  const auto& container_branch = branch_of(elements, "train_container");
  // The wrapped script is appended after the data dependency "r", so the entries before it keep
  // their places.
  EXPECT_EQ(container_branch.dependencies,
            (std::vector<std::string>{"train_main_script", "train_script_0", "r",
                                      "train_main_script_wrapped"}));
  const auto image = tzr::proto::decode_with_length_prefix<container::ContainerWorkerConfiguration>(
                         container_branch.config)
                         .static_image.value();
  // The command names /input/script.py, and the first mount, script.py, is where the wrapper sits.
  // The user's script is mounted last as __main_script.py.
  EXPECT_EQ(image.command, (std::vector<std::string>{"python", "/input/script.py"}));
  // One mount for each of the four dependencies. This is an ASSERT because front() and back()
  // below need a list that is not empty.
  ASSERT_EQ(image.mount_points.size(), 4u);
  EXPECT_EQ(image.mount_points.front().path, "script.py");
  EXPECT_EQ(image.mount_points.back().path, "__main_script.py");
  EXPECT_EQ(image.mount_points.back().dependency, "train_main_script_wrapped");

  // R scripts run as they are, wrapper or not.
  const auto r_elements = compile(scripting(ds::shared::ScriptingLanguage::R), wrapping);
  // The three are train_script_0, train_main_script and train_container; a wrapped script would
  // make it four.
  EXPECT_EQ(r_elements.size(), 3u);
  EXPECT_EQ(compile(scripting(ds::shared::ScriptingLanguage::R), v2::profile).size(), 3u);
}

}  // namespace
