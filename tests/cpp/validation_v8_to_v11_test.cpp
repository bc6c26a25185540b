// Validation pipelines v8 to v11: a Python environment with the pinned
// validation package, a runner that hands it the run flags, and the log,
// report and check nodes. v8's environment belongs to the dataset, v9 to v11
// share one per room.

#include <gtest/gtest.h>

#include <functional>

#include "tzr/assets/assets.hpp"
#include "tzr/core/error.hpp"
#include "tzr/validation/v10/validation.hpp"
#include "tzr/validation/v11/validation.hpp"
#include "tzr/validation/v8/validation.hpp"
#include "tzr/validation/v9/validation.hpp"
#include "validation_test_util.hpp"

namespace {

using namespace validation_test;
using Strings = std::vector<std::string>;

// Run flags for one call. Tests fill it by position, so the member order matters: {false, true,
// false} means forced Spark alone, and {} leaves all three off.
struct Flags {
  bool parquet = false;
  bool force_spark = false;
  bool drop_invalid_rows = false;
};

using AddNodes = std::function<void(Elements&, const std::string& prefix, const std::string& data,
                                    const vc::ValidationConfig&, Flags)>;

// One row per generation. requirements is the exact text of the requirements node, and
// requirements_length its size in bytes, trailing newline included: "vx_validation==0.1.2\n" is 13
// + 2 + 5 + 1 = 21.
struct Generation {
  const char* name;
  AddNodes add;
  const char* requirements;
  std::size_t requirements_length;
};

// v9 to v11 take the data node before the prefix.
template <const auto& Add>
AddNodes data_first() {
  return [](Elements& elements, const std::string& prefix, const std::string& data,
            const vc::ValidationConfig& config, Flags flags) {
    Add(elements, request(prefix, data, config, flags.parquet, flags.force_spark,
                          flags.drop_invalid_rows));
  };
}

// A plain function with the AddNodes signature, so it serves both as v8's table row and for direct
// calls in the v8 tests.
void add_v8(Elements& elements, const std::string& prefix, const std::string& data,
            const vc::ValidationConfig& config, Flags flags) {
  tzr::validation::v8::add_nodes_for_validation(
      elements, request(prefix, data, config, flags.parquet, flags.force_spark,
                        flags.drop_invalid_rows));
}

// The generations whose environment is shared by the room. v9's requirements end in a newline,
// v10's and v11's do not, hence 21 bytes against 20.
std::vector<Generation> room_environment_generations() {
  return {
      {"v9", data_first<tzr::validation::v9::add_nodes_for_validation>(), "vx_validation==0.1.2\n",
       21},
      {"v10", data_first<tzr::validation::v10::add_nodes_for_validation>(), "vx_validation==0.1.3",
       20},
      {"v11", data_first<tzr::validation::v11::add_nodes_for_validation>(), "vx_validation==0.1.4",
       20},
  };
}

std::vector<Generation> all_generations() {
  auto all = room_environment_generations();
  all.insert(all.begin(), {"v8", add_v8, "vx_validation==0.1.1-rc2\n", 25});
  return all;
}

Strings per_dataset_ids(const std::string& p) {
  return {p + "_validation_args", p + "_validation_config", p + "_validation",
          p + "_validation_log",  p + "_validation_report", p + "_validation_check"};
}

// The five environment nodes in list order. e is the dataset's "t_validation" in v8 and kRoomEnv
// later, so "_env" appears twice in the latter's ids: "__validation_python_env_env_create".
Strings environment_ids(const std::string& e) {
  return {e + "_env_creation_script", e + "_env_requirements", e + "_env_create", e + "_env_report",
          e + "_env_activation_script"};
}

Strings concat(Strings a, const Strings& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::string kRoomEnv = "__validation_python_env";
const std::string kEnvironmentError =
    "The python environment for the validation was not constructed correctly. The environment "
    "needs to have both a creation and an activation node!";

// Everything that follows the environment is the same in every generation.
void expect_pipeline(const Elements& elements, std::size_t from, const std::string& e,
                     const std::string& p, const std::string& d) {
  // ids() runs to the end of the list, so these eight must be the last nodes. from is the index
  // right after the environment. A failed assertion leaves only this helper, and the calling test
  // goes on.
  ASSERT_EQ(ids(elements, from),
            concat({"__validation_script", "__validation_check"}, per_dataset_ids(p)));
  EXPECT_EQ(static_content(elements[from]), asset_file("validation/v8_to_v11/run_validation.py"));
  EXPECT_EQ(static_content(elements[from]),
            tzr::assets::get("validation/v8_to_v11/run_validation.py"));
  EXPECT_EQ(static_content(elements[from + 1]),
            asset_file("validation/v1_to_v11/check_validation.py"));

  // The args node is named after the configuration node.
  const auto& args = elements[from + 2];
  EXPECT_EQ(compute_node(args).node_name, p + "_validation_config");
  // static_content() would otherwise demand that the name equals the id, so it is told to skip
  // that check for this node.
  EXPECT_EQ(
      static_content(args, /*named_by_id=*/false),
      R"({"should_write_parquet":false,"force_spark_validation":false,"should_drop_invalid_rows":false})");
  EXPECT_EQ(static_content(elements[from + 3]), kUserIdConfigJson);

  const auto validation = container_of(elements[from + 4]);
  // The command carries no paths or flags for the run, unlike in v7: the activation script gets
  // the runner as its argument, and the flags arrive as the mounted args.json.
  EXPECT_EQ(validation.image.command,
            (Strings{"bash", "/input/env_activation.sh", "/input/run_validation.py"}));
  EXPECT_EQ(mounts_of(validation.image),
            (Mounts{{"run_validation.py", "__validation_script"},
                    {"validation_config", p + "_validation_config"},
                    {"input_data", d},
                    {"args.json", p + "_validation_args"},
                    {"custom_environment", e + "_env_create"},
                    {"env_activation.sh", e + "_env_activation_script"}}));
  // Same nodes as the mounts, but with the dataset moved from third to first place; both orders
  // are checked.
  EXPECT_EQ(validation.dependencies,
            (Strings{d, "__validation_script", p + "_validation_config", p + "_validation_args",
                     e + "_env_create", e + "_env_activation_script"}));
  EXPECT_TRUE(validation.image.enable_logs_on_error);
  EXPECT_TRUE(validation.image.enable_logs_on_success);
  expect_no_extra_settings(validation.image, p + "_validation");

  const auto log = container_of(elements[from + 5]);
  EXPECT_EQ(log.image.command,
            (Strings{"sh", "-c", "cp /input/upstream/container.log /output/ 2> /dev/null || :"}));
  EXPECT_EQ(mounts_of(log.image), (Mounts{{"upstream", p + "_validation"}}));
  EXPECT_EQ(log.dependencies, (Strings{p + "_validation"}));
  EXPECT_TRUE(log.image.enable_logs_on_error);
  EXPECT_TRUE(log.image.enable_logs_on_success);

  const auto report = container_of(elements[from + 6]);
  EXPECT_EQ(report.image.command, (Strings{"cp", "/input/validation/validation-report.json",
                                           "/output/validation-report.json"}));
  EXPECT_EQ(mounts_of(report.image), (Mounts{{"validation", p + "_validation"}}));
  EXPECT_EQ(report.dependencies, (Strings{p + "_validation"}));
  EXPECT_TRUE(report.image.enable_logs_on_error);
  EXPECT_FALSE(report.image.enable_logs_on_success);

  const auto check = container_of(elements[from + 7]);
  EXPECT_EQ(check.image.command, (Strings{"python", "/input/check_validation.py"}));
  EXPECT_EQ(mounts_of(check.image), (Mounts{{"check_validation.py", "__validation_check"},
                                            {"validation", p + "_validation"}}));
  EXPECT_EQ(check.dependencies, (Strings{p + "_validation", "__validation_check"}));
  EXPECT_TRUE(check.image.enable_logs_on_error);
  EXPECT_FALSE(check.image.enable_logs_on_success);
}

// Checks the five environment nodes starting at from. Nodes after them are ignored, so the rest of
// the pipeline needs its own check in expect_pipeline().
void expect_environment(const Elements& elements, std::size_t from, const std::string& e,
                        const Generation& generation) {
  const Strings appended = ids(elements, from);
  // Must come before the next line: begin() + 5 on a shorter list would run past its end.
  ASSERT_GE(appended.size(), 5u);
  ASSERT_EQ(Strings(appended.begin(), appended.begin() + 5), environment_ids(e));
  EXPECT_EQ(static_content(elements[from]), produced_asset_file("framed/validation/env/env_creation.py"));
  const std::string requirements = static_content(elements[from + 1]);
  EXPECT_EQ(requirements, generation.requirements);
  // Repeats the length as a number, so a newline lost from or added to the text in the table shows
  // up, even if the node's content changed along with it.
  EXPECT_EQ(requirements.size(), generation.requirements_length);
  const auto build = container_of(elements[from + 2]);
  EXPECT_EQ(build.image.command, (Strings{"python", "/input/env_creation.py"}));
  EXPECT_EQ(build.dependencies, (Strings{e + "_env_creation_script", e + "_env_requirements"}));
  // The build container is expected to have network access, so expect_no_extra_settings() does not
  // fit it; the two memory settings are checked to be absent one by one.
  ASSERT_TRUE(build.image.network_access.has_value());
  EXPECT_FALSE(build.image.minimum_container_memory_size.has_value());
  EXPECT_FALSE(build.image.extra_chunk_cache_size_to_available_memory_ratio.has_value());
  EXPECT_EQ(container_of(elements[from + 3]).dependencies, (Strings{e + "_env_create"}));
  EXPECT_EQ(static_content(elements[from + 4]), produced_asset_file("framed/validation/env/env_activation.sh"));
}

TEST(ValidationV8ToV11, EmptyRoomReceivesEnvironmentSharedAndDatasetNodes) {
  for (const auto& generation : all_generations()) {
    SCOPED_TRACE(generation.name);
    const bool v8 = std::string(generation.name) == "v8";
    const std::string e = v8 ? "t_validation" : kRoomEnv;
    Elements elements = {foreign_element("existing")};
    generation.add(elements, "t", "t_leaf", user_id_config(), {});
    // One node already there, five of the environment, then two shared and six of the dataset: 14.
    // The environment therefore starts at index 1 and the pipeline at 1 + 5 = 6.
    ASSERT_EQ(elements.size(), 1u + 5 + 8);
    EXPECT_EQ(elements[0], foreign_element("existing"));
    expect_environment(elements, 1, e, generation);
    expect_pipeline(elements, 6, e, "t", "t_leaf");
  }
  EXPECT_EQ(tzr::validation::v8::get_validation_env_report_id("t"), "t_validation_env_report");
  // No prefix is passed: one report id serves the whole room, while v8's differs by dataset.
  EXPECT_EQ(tzr::validation::v9::get_validation_env_report_id(),
            "__validation_python_env_env_report");
  EXPECT_EQ(tzr::validation::v10::get_validation_env_report_id(),
            "__validation_python_env_env_report");
  EXPECT_EQ(tzr::validation::v11::get_validation_env_report_id(),
            "__validation_python_env_env_report");
  EXPECT_EQ(tzr::validation::v8::get_validation_report_id("t"), "t_validation_report");
  EXPECT_EQ(tzr::validation::v11::get_validation_report_id("t"), "t_validation_report");
  EXPECT_EQ(tzr::validation::v11::VALIDATION_REPORT_FILENAME, "validation-report.json");
}

TEST(ValidationV8ToV11, RunFlagsKeepTheirKeyOrder) {
  // Each case sets a single flag, so two flags swapped on their way into the JSON would put true
  // under the wrong key.
  const std::vector<std::pair<Flags, std::string>> cases = {
      {{true, false, false},
       R"({"should_write_parquet":true,"force_spark_validation":false,"should_drop_invalid_rows":false})"},
      {{false, true, false},
       R"({"should_write_parquet":false,"force_spark_validation":true,"should_drop_invalid_rows":false})"},
      {{false, false, true},
       R"({"should_write_parquet":false,"force_spark_validation":false,"should_drop_invalid_rows":true})"},
  };
  for (const auto& generation : all_generations()) {
    SCOPED_TRACE(generation.name);
    for (const auto& [flags, expected] : cases) {
      Elements elements;
      generation.add(elements, "t", "d", user_id_config(), flags);
      // Compared as text, so key order and spacing count, not just the values. The false turns off
      // the name check, because this node carries the configuration node's name.
      EXPECT_EQ(static_content(find(elements, "t_validation_args"), false), expected);
    }
  }
}

TEST(ValidationV9ToV11, SecondDatasetSharesTheRoomEnvironment) {
  for (const auto& generation : room_environment_generations()) {
    SCOPED_TRACE(generation.name);
    Elements elements;
    generation.add(elements, "a", "a_leaf", user_id_config(), {});
    const vc::ValidationConfig hashed = hashed_email_config();
    generation.add(elements, "b", "b_data", hashed, {});
    // Five environment nodes, two shared and six for a make 13; b adds just its own six, for 19.
    // Index 13 is thus b's first node.
    ASSERT_EQ(elements.size(), 5u + 2 + 6 + 6);
    EXPECT_EQ(ids(elements, 13), per_dataset_ids("b"));
    EXPECT_EQ(static_content(find(elements, "b_validation_config")), kHashedEmailConfigJson);
    EXPECT_EQ(hashed, hashed_email_config());
    const auto mounts = mounts_of(container_of(find(elements, "b_validation")).image);
    // Positions in the mount list: the dataset is third, the environment fifth. The latter must
    // still name the room's node, not one of b's own.
    EXPECT_EQ(mounts[2], (std::pair<std::string, std::string>{"input_data", "b_data"}));
    EXPECT_EQ(mounts[4], (std::pair<std::string, std::string>{"custom_environment",
                                                              kRoomEnv + "_env_create"}));
  }
}

TEST(ValidationV9ToV11, HalfAnEnvironmentIsRefusedBeforeAnythingIsAppended) {
  for (const auto& generation : room_environment_generations()) {
    SCOPED_TRACE(generation.name);
    for (const auto* present : {"_env_create", "_env_activation_script"}) {
      Elements elements = {foreign_element(kRoomEnv + present)};
      const Elements before = elements;
      try {
        generation.add(elements, "t", "d", user_id_config(), {});
        // Reached only if nothing was thrown; without it, an accepted room would be noticed just
        // through the changed list.
        ADD_FAILURE() << "accepted a room holding only " << present;
      } catch (const tzr::CompileError& error) {
        EXPECT_EQ(error.message(), kEnvironmentError);
      }
      // The list must equal the copy taken before the call, so the consistency check has to run
      // before the first node is appended.
      EXPECT_EQ(elements, before);
    }
    // Both present: the environment is taken as it is, the rest is added.
    Elements elements = {foreign_element(kRoomEnv + "_env_activation_script"),
                         foreign_element(kRoomEnv + "_env_create")};
    generation.add(elements, "t", "d", user_id_config(), {});
    // Eight ids follow the two given leaves: creation script, requirements and environment report
    // are not added either, since the pair alone counts as the environment.
    EXPECT_EQ(ids(elements, 2),
              concat({"__validation_script", "__validation_check"}, per_dataset_ids("t")));
  }
}

TEST(ValidationV9ToV11, GenerationsDifferOnlyInTheRequirements) {
  std::vector<Elements> rooms;
  for (const auto& generation : room_environment_generations()) {
    rooms.emplace_back();
    generation.add(rooms.back(), "t", "d", user_id_config(), {true, true, true});
  }
  for (std::size_t g = 1; g < rooms.size(); ++g) {
    ASSERT_EQ(rooms[g].size(), rooms[0].size());
    for (std::size_t i = 0; i < rooms[0].size(); ++i) {
      if (rooms[g][i].id == kRoomEnv + "_env_requirements") {
        // Must differ, so a later generation that shipped v9's requirements text would fail.
        EXPECT_NE(rooms[g][i], rooms[0][i]);
      } else {
        EXPECT_EQ(rooms[g][i], rooms[0][i]) << rooms[0][i].id;
      }
    }
  }
}

TEST(ValidationV8, EnvironmentBelongsToTheDataset) {
  Elements elements;
  add_v8(elements, "a", "a_leaf", user_id_config(), {});
  // Another dataset builds its own environment.
  add_v8(elements, "b", "b_leaf", user_id_config(), {});
  // The first call gave 13 nodes. The second appends five for its environment and six for the
  // dataset, and reuses the shared scripts.
  EXPECT_EQ(ids(elements, 13), concat(environment_ids("b_validation"), per_dataset_ids("b")));
  EXPECT_EQ(mounts_of(container_of(find(elements, "b_validation")).image)[4],
            (std::pair<std::string, std::string>{"custom_environment", "b_validation_env_create"}));
  // The same prefix again: only a second copy of its six nodes.
  const std::size_t before = elements.size();
  add_v8(elements, "a", "a_leaf", user_id_config(), {});
  // a's environment is found by its activation script and the shared nodes by id, so just the six
  // dataset nodes are appended, with ids that are already in the list.
  EXPECT_EQ(ids(elements, before), per_dataset_ids("a"));
}

TEST(ValidationV8, OnlyTheActivationScriptIsLookedFor) {
  {
    Elements elements = {foreign_element("t_validation_env_activation_script")};
    add_v8(elements, "t", "d", user_id_config(), {});
    // The activation script alone passes for the whole environment: eight nodes follow, and no
    // creation node is among them although the list holds none.
    EXPECT_EQ(ids(elements, 1),
              concat({"__validation_script", "__validation_check"}, per_dataset_ids("t")));
  }
  {
    // A creation node without its activation script: the environment is
    // built again; v8 knows no consistency error.
    Elements elements = {foreign_element("t_validation_env_create")};
    add_v8(elements, "t", "d", user_id_config(), {});
    // All five environment nodes are appended, so the id t_validation_env_create is then in the
    // list twice.
    EXPECT_EQ(ids(elements, 1), concat(concat(environment_ids("t_validation"),
                                              {"__validation_script", "__validation_check"}),
                                       per_dataset_ids("t")));
  }
}

// Here dataset and prefix share the id x. The dataset's own nodes add a suffix, as in
// x_validation, so the input mount and first dependency must still name the bare x.
TEST(ValidationV8ToV11, PrefixEqualToDataNode) {
  for (const auto& generation : all_generations()) {
    SCOPED_TRACE(generation.name);
    Elements elements;
    generation.add(elements, "x", "x", user_id_config(), {});
    const auto validation = container_of(find(elements, "x_validation"));
    EXPECT_EQ(mounts_of(validation.image)[2],
              (std::pair<std::string, std::string>{"input_data", "x"}));
    EXPECT_EQ(validation.dependencies.front(), "x");
  }
}

}  // namespace
