// Validation pipelines v4 to v7: the runner writes the validated dataset (CSV
// or Parquet); a log node keeps the runner's log; from v5 on a flag adds
// "--force-spark".

#include <gtest/gtest.h>

#include <functional>

#include "tzr/assets/assets.hpp"
#include "tzr/validation/v4/validation.hpp"
#include "tzr/validation/v5/validation.hpp"
#include "tzr/validation/v6/validation.hpp"
#include "tzr/validation/v7/validation.hpp"
#include "validation_test_util.hpp"

namespace {

using namespace validation_test;
using Strings = std::vector<std::string>;

// One row per generation. add takes both flags in every row so that the tests can loop over them
// alike; has_force_spark tells whether the second flag may change the expected command, which it
// may not for v4.
struct Generation {
  const char* name;
  std::function<void(Elements&, const std::string& prefix, const std::string& data,
                     const vc::ValidationConfig&, bool parquet, bool force_spark)>
      add;
  tzr::assets::AssetKey runner;  // the asset key
  const char* produced;          // the file the build produced for it
  bool has_force_spark;
};

// Makes the row for a generation that knows the Spark flag. The function is a template argument,
// so the lambda needs no capture, and has_force_spark is set to true for each row built here.
template <const auto& Add>
Generation with_force_spark(const char* name, tzr::assets::AssetKey runner, const char* produced) {
  return {name,
          [](Elements& elements, const std::string& prefix, const std::string& data,
             const vc::ValidationConfig& config, bool parquet, bool force_spark) {
            Add(elements, request(prefix, data, config, parquet, force_spark));
          },
          runner, produced, true};
}

std::vector<Generation> generations() {
  return {
      {"v4",
       [](Elements& elements, const std::string& prefix, const std::string& data,
          const vc::ValidationConfig& config, bool parquet, bool) {
         // v4's row leaves its last parameter unnamed and drops it, so the request keeps
         // force_spark at false whatever the test asks for.
         tzr::validation::v4::add_nodes_for_validation(elements,
                                                       request(prefix, data, config, parquet));
       },
       "validation/v4/run_validation.py", "validation/v4/run_validation.py", false},
      with_force_spark<tzr::validation::v5::add_nodes_for_validation>(
          "v5", "validation/v5/run_validation.py", "validation/v5/run_validation.py"),
      with_force_spark<tzr::validation::v6::add_nodes_for_validation>(
          "v6", "validation/v6/run_validation.py", "validation/v6_to_v7/run_validation.py"),
      with_force_spark<tzr::validation::v7::add_nodes_for_validation>(
          "v7", "validation/v7/run_validation.py", "validation/v6_to_v7/run_validation.py"),
  };
}

// Only the output path varies here. "--force-spark" is not included: the flag test appends it,
// which also fixes its place as the last argument.
Strings validation_command(const std::string& output) {
  return {"python",   "/input/run_validation.py",
          "--input",  "/input/input_data",
          "--config", "/input/validation_config",
          "--bin",    "/bin/validate",
          "--output", output,
          "--report", "/output/validation-report.json",
          "--types",  "/output/types"};
}

TEST(ValidationV4ToV7, EmptyRoomReceivesSevenNodes) {
  for (const auto& generation : generations()) {
    SCOPED_TRACE(generation.name);
    Elements elements;
    generation.add(elements, "t", "t_leaf", user_id_config(), false, false);
    // Seven nodes: the two shared ones, then five for the dataset. Asserted, because the checks
    // below index up to elements[6].
    ASSERT_EQ(ids(elements), (Strings{"__validation_script", "__validation_check",
                                      "t_validation_config", "t_validation", "t_validation_log",
                                      "t_validation_report", "t_validation_check"}));
    EXPECT_EQ(static_content(elements[0]), produced_asset_file(generation.produced));
    // v6 and v7 have separate asset keys but share the built file
    // validation/v6_to_v7/run_validation.py, so both keys must yield the same bytes.
    EXPECT_EQ(static_content(elements[0]), tzr::assets::get(generation.runner));
    EXPECT_EQ(static_content(elements[1]), asset_file("validation/v1_to_v11/check_validation.py"));
    EXPECT_EQ(static_content(elements[2]), kUserIdConfigJson);

    const auto validation = container_of(elements[3]);
    EXPECT_EQ(validation.image.command, validation_command("/output/dataset.csv"));
    EXPECT_EQ(mounts_of(validation.image), (Mounts{{"run_validation.py", "__validation_script"},
                                                   {"validation_config", "t_validation_config"},
                                                   {"input_data", "t_leaf"}}));
    EXPECT_EQ(validation.dependencies,
              (Strings{"t_leaf", "__validation_script", "t_validation_config"}));
    EXPECT_TRUE(validation.image.enable_logs_on_error);
    // Logs are enabled on success too, unlike in the report and check containers; the log node
    // checked next copies container.log from this node.
    EXPECT_TRUE(validation.image.enable_logs_on_success);
    expect_no_extra_settings(validation.image, "t_validation");

    const auto log = container_of(elements[4]);
    // The trailing "|| :" makes the shell exit with 0 even if cp finds no log, and its error text
    // goes to /dev/null, so a missing log does not fail this node.
    EXPECT_EQ(log.image.command,
              (Strings{"sh", "-c", "cp /input/upstream/container.log /output/ 2> /dev/null || :"}));
    EXPECT_EQ(mounts_of(log.image), (Mounts{{"upstream", "t_validation"}}));
    EXPECT_EQ(log.dependencies, (Strings{"t_validation"}));
    EXPECT_TRUE(log.image.enable_logs_on_error);
    EXPECT_TRUE(log.image.enable_logs_on_success);
    expect_no_extra_settings(log.image, "t_validation_log");

    const auto report = container_of(elements[5]);
    EXPECT_EQ(report.image.command, (Strings{"cp", "/input/validation/validation-report.json",
                                             "/output/validation-report.json"}));
    EXPECT_EQ(mounts_of(report.image), (Mounts{{"validation", "t_validation"}}));
    EXPECT_EQ(report.dependencies, (Strings{"t_validation"}));
    EXPECT_TRUE(report.image.enable_logs_on_error);
    EXPECT_FALSE(report.image.enable_logs_on_success);

    const auto check = container_of(elements[6]);
    EXPECT_EQ(check.image.command, (Strings{"python", "/input/check_validation.py"}));
    EXPECT_EQ(mounts_of(check.image), (Mounts{{"check_validation.py", "__validation_check"},
                                              {"validation", "t_validation"}}));
    // Dependencies list the validation node first, mounts the script first; each order is checked.
    EXPECT_EQ(check.dependencies, (Strings{"t_validation", "__validation_check"}));
    EXPECT_TRUE(check.image.enable_logs_on_error);
    EXPECT_FALSE(check.image.enable_logs_on_success);
  }
  EXPECT_EQ(tzr::validation::v7::get_validation_report_id("t"), "t_validation_report");
  EXPECT_EQ(tzr::validation::v4::VALIDATION_REPORT_FILENAME, "validation-report.json");
}

TEST(ValidationV4ToV7, ParquetAndForceSparkChangeOnlyTheCommand) {
  for (const auto& generation : generations()) {
    SCOPED_TRACE(generation.name);
    // The baseline with both flags off; every combination below is compared with it node by node.
    Elements plain;
    generation.add(plain, "t", "t_leaf", user_id_config(), false, false);
    for (const bool parquet : {false, true}) {
      for (const bool force : {false, true}) {
        SCOPED_TRACE(std::string("parquet=") + (parquet ? "1" : "0") +
                     " force=" + (force ? "1" : "0"));
        Elements elements;
        generation.add(elements, "t", "t_leaf", user_id_config(), parquet, force);
        Strings expected =
            validation_command(parquet ? "/output/dataset.parquet" : "/output/dataset.csv");
        // For v4 the flag must leave no trace: with force set, its expected command equals the one
        // without.
        if (force && generation.has_force_spark) expected.push_back("--force-spark");
        EXPECT_EQ(container_of(elements[3]).image.command, expected);
        // Equal sizes are asserted first, since the loop indexes both lists with one counter.
        ASSERT_EQ(elements.size(), plain.size());
        for (std::size_t i = 0; i < elements.size(); ++i) {
          // Index 3 is the validation node, whose command was checked above. The others must equal
          // the baseline in full, so a flag that leaked into the configuration or the log node
          // would fail here.
          if (i != 3) EXPECT_EQ(elements[i], plain[i]) << elements[i].id;
        }
      }
    }
  }
}

TEST(ValidationV4ToV7, SharedNodesOnlyWhenAbsent) {
  for (const auto& generation : generations()) {
    SCOPED_TRACE(generation.name);
    // A list holding only the check node receives the runner after it.
    Elements elements = {foreign_element("__validation_check")};
    generation.add(elements, "a", "a_leaf", user_id_config(), false, false);
    // Each shared node is looked up on its own: the check node present at index 0 keeps its place,
    // and the missing runner is appended after it, reversing the usual order.
    EXPECT_EQ(ids(elements), (Strings{"__validation_check", "__validation_script",
                                      "a_validation_config", "a_validation", "a_validation_log",
                                      "a_validation_report", "a_validation_check"}));
    EXPECT_EQ(elements[0], foreign_element("__validation_check"));
    // A second dataset adds its five own nodes only, and mounts the shared ones.
    generation.add(elements, "b", "b_leaf", hashed_email_config(), true, false);
    // One node given plus six appended make seven, so index 7 starts the second dataset; its
    // configuration is at 7 and its validation node at 8.
    EXPECT_EQ(ids(elements, 7), (Strings{"b_validation_config", "b_validation", "b_validation_log",
                                         "b_validation_report", "b_validation_check"}));
    EXPECT_EQ(static_content(elements[7]), kHashedEmailConfigJson);
    EXPECT_EQ(mounts_of(container_of(elements[8]).image).front(),
              (std::pair<std::string, std::string>{"run_validation.py", "__validation_script"}));
  }
}

}  // namespace
