// The custom Python environment nodes: the four creation nodes, the
// activation script node, and the command and mounts of a container that runs
// a script inside the environment.

#include <gtest/gtest.h>

#include "tools/proto_test_util.hpp"
#include "tzr/assets/assets.hpp"
#include "tzr/core/error.hpp"
#include "tzr/validation/env/python_env.hpp"
#include "validation_test_util.hpp"

namespace {

using namespace validation_test;
using tzr::validation::env::add_python_env_activation;
using tzr::validation::env::add_python_env_creation;
using tzr::validation::env::get_env_report_id;
using tzr::validation::env::get_python_command;

// Fills in the fixed specifications and protocols, so a test states only what it varies. Both
// memory settings are absent unless given, and the return value is passed on from the builder.
std::string create(Elements& elements, std::string_view environment, std::string_view requirements,
                   std::optional<std::uint64_t> memory = std::nullopt,
                   std::optional<float> ratio = std::nullopt) {
  return add_python_env_creation(environment, elements, requirements, kStaticSpec, kStaticProtocol,
                                 kPythonSpec, kPythonProtocol, memory, ratio);
}

// The foreign element takes index 0, so the new nodes are at 1 to 4: creation script,
// requirements, build and report. This also shows that the builder appends and leaves existing
// elements alone.
TEST(ValidationPythonEnv, CreationAppendsFourNodesAfterTheExistingOnes) {
  Elements elements = {foreign_element("existing")};
  const std::string result = create(elements, "env", "pandas==2.0.0\n");

  // The returned id is that of the script node, the first one appended, not of the build or the
  // report.
  EXPECT_EQ(result, "env_env_creation_script");
  EXPECT_EQ(ids(elements),
            (std::vector<std::string>{"existing", "env_env_creation_script", "env_env_requirements",
                                      "env_env_create", "env_env_report"}));
  const std::string script = static_content(elements[1]);
  // The script is compared with the asset file and with the asset the library hands out, so a
  // difference between the two copies would show here.
  EXPECT_EQ(script, produced_asset_file("framed/validation/env/env_creation.py"));
  EXPECT_EQ(script, tzr::assets::get("validation/env/env_creation.py"));
  EXPECT_EQ(static_content(elements[2]), "pandas==2.0.0\n");

  const auto build = container_of(elements[3]);
  EXPECT_EQ(build.image.command, (std::vector<std::string>{"python", "/input/env_creation.py"}));
  // The first name of each pair is the path below /input, the second the node that supplies it.
  // The command above finds /input/env_creation.py only because of the first mount, so the two
  // must change together.
  EXPECT_EQ(mounts_of(build.image), (Mounts{{"env_creation.py", "env_env_creation_script"},
                                            {"requirements.txt", "env_env_requirements"}}));
  EXPECT_EQ(build.dependencies,
            (std::vector<std::string>{"env_env_creation_script", "env_env_requirements"}));
  EXPECT_TRUE(build.image.enable_logs_on_error);
  EXPECT_TRUE(build.image.enable_logs_on_success);
  // Settings the caller did not give stay absent instead of being written as zero.
  EXPECT_FALSE(build.image.minimum_container_memory_size.has_value());
  EXPECT_FALSE(build.image.extra_chunk_cache_size_to_available_memory_ratio.has_value());
  // The build installs packages: the one container with network access, as
  // the first alternative (unrestricted), the last field of the encoding.
  ASSERT_TRUE(build.image.network_access.has_value());
  EXPECT_TRUE(std::holds_alternative<container::Unrestricted>(build.image.network_access->policy));
  const auto& config = branch(elements[3]).config;
  // An ASSERT rather than an EXPECT, because the next line steps back four bytes from the end and
  // would leave the buffer if it were shorter.
  ASSERT_GE(config.size(), 4u);
  // 42 is field 8 with a length-delimited value and 02 its length. Inside it, 0A is field 1, also
  // length-delimited, and 00 says that it is empty. The chosen alternative is thus written even
  // though it carries no data.
  EXPECT_EQ(proto_test::to_hex(tzr::proto::Bytes(config.end() - 4, config.end())), "42 02 0A 00");

  const auto report = container_of(elements[4]);
  EXPECT_EQ(report.image.command,
            (std::vector<std::string>{"cp", "/input/custom_environment/report.json",
                                      "/output/report.json"}));
  // The report container mounts the output of the build node under the folder name its cp command
  // reads from.
  EXPECT_EQ(mounts_of(report.image), (Mounts{{"custom_environment", "env_env_create"}}));
  EXPECT_EQ(report.dependencies, (std::vector<std::string>{"env_env_create"}));
  EXPECT_TRUE(report.image.enable_logs_on_error);
  EXPECT_TRUE(report.image.enable_logs_on_success);
  expect_no_extra_settings(report.image, "env_env_report");
}

TEST(ValidationPythonEnv, MemorySettingsReachBothContainers) {
  Elements elements;
  // A memory size of 0 is passed on purpose: it must arrive as a present zero and not be treated
  // as if nothing had been given. 0.5 is exact in binary, so comparing for equality is sound.
  create(elements, "e", "x", std::uint64_t{0}, 0.5f);
  for (const auto* id : {"e_env_create", "e_env_report"}) {
    const auto node = container_of(find(elements, id));
    EXPECT_EQ(node.image.minimum_container_memory_size, std::optional<std::uint64_t>(0)) << id;
    EXPECT_EQ(node.image.extra_chunk_cache_size_to_available_memory_ratio,
              std::optional<float>(0.5f))
        << id;
  }
  // Memory settings are shared by both containers, but network access stays with the build alone.
  EXPECT_TRUE(container_of(find(elements, "e_env_create")).image.network_access.has_value());
  EXPECT_FALSE(container_of(find(elements, "e_env_report")).image.network_access.has_value());
}

TEST(ValidationPythonEnv, EmptyRequirementsStillMakeTheirNode) {
  Elements elements;
  create(elements, "e", "");
  // 02 is the length of the whole message, 12 is field 2 with a length-delimited value, and 00 its
  // empty content. The empty text is written out rather than dropped.
  EXPECT_EQ(proto_test::to_hex(branch(find(elements, "e_env_requirements")).config), "02 12 00");
}

TEST(ValidationPythonEnv, CreationDoesNotLookAtTheList) {
  // A caller that may meet the same environment twice tests for it first;
  // the builder itself appends a second, identical set.
  Elements elements;
  create(elements, "e", "x");
  create(elements, "e", "x");
  // Stops the test if the count is wrong, since the loop below reads up to index 7.
  ASSERT_EQ(elements.size(), 8u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(elements[i], elements[i + 4]);
}

TEST(ValidationPythonEnv, ActivationScriptNode) {
  Elements elements = {foreign_element("existing")};
  add_python_env_activation("user_node", elements, kStaticSpec, kStaticProtocol);
  // The activation script is named after the using node, not after an environment, and one node is
  // all that is added.
  ASSERT_EQ(ids(elements, 1), (std::vector<std::string>{"user_node_env_activation_script"}));
  const std::string script = static_content(elements[1]);
  EXPECT_EQ(script, produced_asset_file("framed/validation/env/env_activation.sh"));
  EXPECT_EQ(script, tzr::assets::get("validation/env/env_activation.sh"));
}

TEST(ValidationPythonEnv, CommandAndMountsOfAUsingContainer) {
  // Starts with a mount of the caller's own to show that the call appends to the list and keeps
  // what is there.
  std::vector<container::MountPoint> mounts = {{.path = "data", .dependency = "source"}};
  const auto command = get_python_command("shared_env", "user_node", "code/main.py", mounts);
  EXPECT_EQ(command,
            (std::vector<std::string>{"bash", "/input/env_activation.sh", "/input/code/main.py"}));
  // The environment folder comes from the shared environment, the activation script from the using
  // node. Several nodes can therefore use one environment, each with its own script node.
  EXPECT_EQ(mounts,
            (std::vector<container::MountPoint>{
                {.path = "data", .dependency = "source"},
                {.path = "custom_environment", .dependency = "shared_env_env_create"},
                {.path = "env_activation.sh", .dependency = "user_node_env_activation_script"}}));
  EXPECT_EQ(get_env_report_id("shared_env"), "shared_env_env_report");
}

TEST(ValidationPythonEnv, ScriptNamesThatLeaveTheInputFolderAreRefused) {
  // The length is given because the constructor would otherwise stop at the NUL and make the plain
  // name "a".
  const std::string with_nul("a\0b", 3);
  // a/../../x.py starts inside the folder and climbs out of it, so looking at the beginning of the
  // name is not enough. A leading ./ is refused as well.
  for (const std::string& name : {std::string(), std::string("/etc/passwd"), std::string("../x.py"),
                                  std::string("a/../../x.py"), std::string("./x.py"), with_nul}) {
    std::vector<container::MountPoint> mounts;
    try {
      get_python_command("env", "node_a", name, mounts);
      // Reached only if nothing was thrown. The message of the expected error must name the node,
      // so that a user can find the script concerned.
      ADD_FAILURE() << "accepted script name '" << name << "'";
    } catch (const tzr::CompileError& error) {
      EXPECT_NE(error.message().find("node_a"), std::string::npos) << error.message();
    }
    // A refused name must leave the caller's list untouched, so the name has to be checked before
    // the mounts are appended.
    EXPECT_TRUE(mounts.empty()) << "mounts appended for refused name '" << name << "'";
  }
  // Spaces, non-ASCII letters and inner folders stay below /input.
  for (const std::string name : {"my script.py", "d\xC3\xA9j\xC3\xA0.py", "a/b/c.py", "-x.py"}) {
    std::vector<container::MountPoint> mounts;
    // Index 2 is the script path, after bash and the activation script. The /input/ prefix also
    // means that -x.py is not passed as a word starting with a dash.
    EXPECT_EQ(get_python_command("env", "node_a", name, mounts)[2], "/input/" + name);
  }
}

}  // namespace
