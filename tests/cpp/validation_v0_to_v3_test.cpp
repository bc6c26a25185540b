// Validation pipelines v0 to v3: a runner validates the dataset and copies it,
// a report node and a check node follow; v0 ships the WebAssembly validator,
// v1 to v3 use the container image's validator.

#include <gtest/gtest.h>

#include <functional>

#include "tzr/assets/assets.hpp"
#include "tzr/validation/v0/validation.hpp"
#include "tzr/validation/v1/validation.hpp"
#include "tzr/validation/v2/validation.hpp"
#include "tzr/validation/v3/validation.hpp"
#include "validation_test_util.hpp"

namespace {

using namespace validation_test;
using Strings = std::vector<std::string>;
using AddNodes = std::function<void(Elements&, const std::string& prefix, const std::string& data,
                                    const vc::ValidationConfig&)>;

// Adapts one generation's function to the common AddNodes signature. The function is a template
// argument, so the lambda captures nothing and the tables below can hold v0 to v3 behind one type.
template <const auto& Add>
AddNodes bind_generation() {
  return [](Elements& elements, const std::string& prefix, const std::string& data,
            const vc::ValidationConfig& config) {
    Add(elements, request(prefix, data, config));
  };
}

// Builds the full argument vector that the validation container must carry. The vectors are
// compared element by element, so the order counts too. Only the validator pair varies: v0 passes
// "--wasm" with "/input/validate_wasm", v2 passes "--bin" with "/bin/validate".
Strings validation_command(const std::string& validator_option, const std::string& validator) {
  return {"python",         "/input/run_validation.py",
          "--input",        "/input/input_data",
          "--config",       "/input/validation_config",
          validator_option, validator,
          "--output",       "/output/dataset.csv",
          "--report",       "/output/validation-report.json",
          "--types",        "/output/types"};
}

// The report and check containers, the same in every generation.
void expect_report_and_check(const Elements& elements, const std::string& prefix) {
  // Looked up by id, not by position: the report node is at index 5 in v0's list but at 4 in v1 to
  // v3, which have no WebAssembly node.
  const auto report = container_of(find(elements, prefix + "_validation_report"));
  EXPECT_EQ(report.image.command, (Strings{"cp", "/input/validation/validation-report.json",
                                           "/output/validation-report.json"}));
  EXPECT_EQ(mounts_of(report.image), (Mounts{{"validation", prefix + "_validation"}}));
  EXPECT_EQ(report.dependencies, (Strings{prefix + "_validation"}));
  EXPECT_TRUE(report.image.enable_logs_on_error);
  EXPECT_FALSE(report.image.enable_logs_on_success);
  expect_no_extra_settings(report.image, prefix + "_validation_report");

  const auto check = container_of(find(elements, prefix + "_validation_check"));
  EXPECT_EQ(check.image.command, (Strings{"python", "/input/check_validation.py"}));
  EXPECT_EQ(mounts_of(check.image), (Mounts{{"check_validation.py", "__validation_check"},
                                            {"validation", prefix + "_validation"}}));
  // The order differs from the mounts: the script is mounted first, yet the validation node is the
  // first dependency. Both lists are compared in order, so swapping the entries of either one
  // fails.
  EXPECT_EQ(check.dependencies, (Strings{prefix + "_validation", "__validation_check"}));
  EXPECT_TRUE(check.image.enable_logs_on_error);
  EXPECT_FALSE(check.image.enable_logs_on_success);
  expect_no_extra_settings(check.image, prefix + "_validation_check");
}

TEST(ValidationV0, EmptyRoomReceivesSevenNodes) {
  Elements elements;
  tzr::validation::v0::add_nodes_for_validation(elements,
                                                request("table", "table_leaf", user_id_config()));
  // Asserted rather than expected, because the lines below index the list: a shorter one must end
  // the test before elements[4] is read.
  ASSERT_EQ(ids(elements),
            (Strings{"__validation_wasm", "__validation_script", "__validation_check",
                     "table_validation_config", "table_validation", "table_validation_report",
                     "table_validation_check"}));

  const std::string wasm = static_content(elements[0]);
  EXPECT_EQ(wasm, asset_file("validator/validate.wasm"));
  // The copy served by tzr::assets must equal the file in the source tree as well, so an outdated
  // copy fails even if the node was filled from it.
  EXPECT_EQ(wasm, tzr::assets::get("validator/validate.wasm"));
  // The explicit length of 8 is needed: the literal starts with a NUL byte, so building the string
  // from the pointer alone would give an empty one.
  EXPECT_EQ(wasm.substr(0, 8), std::string("\0asm\x01\0\0\0", 8));  // WebAssembly, version 1
  // The runner is made by the build from a template, so its bytes are compared with the build's
  // output; the check script below is read from the source tree.
  EXPECT_EQ(static_content(elements[1]), produced_asset_file("validation/v0/run_validation.py"));
  EXPECT_EQ(static_content(elements[1]), tzr::assets::get("validation/v0/run_validation.py"));
  EXPECT_EQ(static_content(elements[2]), asset_file("validation/v0/check_validation.py"));
  EXPECT_EQ(static_content(elements[3]), kUserIdConfigJson);

  const auto validation = container_of(elements[4]);
  // v0's validator is itself a mounted node: /input/validate_wasm in the command is the
  // "validate_wasm" mount of __validation_wasm listed next.
  EXPECT_EQ(validation.image.command, validation_command("--wasm", "/input/validate_wasm"));
  EXPECT_EQ(mounts_of(validation.image), (Mounts{{"run_validation.py", "__validation_script"},
                                                 {"validate_wasm", "__validation_wasm"},
                                                 {"validation_config", "table_validation_config"},
                                                 {"input_data", "table_leaf"}}));
  // The dataset is the first dependency and the last mount.
  EXPECT_EQ(validation.dependencies, (Strings{"table_leaf", "__validation_wasm",
                                              "__validation_script", "table_validation_config"}));
  EXPECT_TRUE(validation.image.enable_logs_on_error);
  EXPECT_FALSE(validation.image.enable_logs_on_success);
  expect_no_extra_settings(validation.image, "table_validation");
  expect_report_and_check(elements, "table");

  EXPECT_EQ(tzr::validation::v0::get_validation_report_id("table"), "table_validation_report");
  EXPECT_EQ(tzr::validation::v0::VALIDATION_REPORT_FILENAME, "validation-report.json");
}

TEST(ValidationV0, SecondDatasetReusesTheSharedNodes) {
  Elements elements;
  const auto add = bind_generation<tzr::validation::v0::add_nodes_for_validation>();
  add(elements, "a", "a_leaf", user_id_config());
  add(elements, "b", "b_leaf", user_id_config());
  // The first call appended seven nodes, three shared and four for dataset a, so index 7 is where
  // the second call starts. Exactly four ids from there on show that no shared node was added
  // twice.
  EXPECT_EQ(ids(elements, 7), (Strings{"b_validation_config", "b_validation", "b_validation_report",
                                       "b_validation_check"}));
  const auto validation = container_of(find(elements, "b_validation"));
  EXPECT_EQ(mounts_of(validation.image), (Mounts{{"run_validation.py", "__validation_script"},
                                                 {"validate_wasm", "__validation_wasm"},
                                                 {"validation_config", "b_validation_config"},
                                                 {"input_data", "b_leaf"}}));
}

// One row of the table that the tests loop over. The asset key and the produced path are kept
// apart because they can differ: v2 and v3 have a key each but one built file,
// validation/v2_to_v3/run_validation.py. The name labels failures and, in the lookup test, selects
// the expected node.
struct Generation {
  const char* name;
  AddNodes add;
  tzr::assets::AssetKey runner;  // the asset key
  const char* produced;          // the file the build produced for it
  const char* validator_option;
  const char* validator;
};

// v0 is left out, since it has an extra node and its own check script; the lookup test adds it by
// hand. The validator paths lie in /bin, not /input, so these generations mount no validator.
std::vector<Generation> generations_1_to_3() {
  return {
      {"v1", bind_generation<tzr::validation::v1::add_nodes_for_validation>(),
       "validation/v1/run_validation.py", "validation/v1/run_validation.py", "--wasm",
       "/bin/validate.wasm"},
      {"v2", bind_generation<tzr::validation::v2::add_nodes_for_validation>(),
       "validation/v2/run_validation.py", "validation/v2_to_v3/run_validation.py", "--bin",
       "/bin/validate"},
      {"v3", bind_generation<tzr::validation::v3::add_nodes_for_validation>(),
       "validation/v3/run_validation.py", "validation/v2_to_v3/run_validation.py", "--bin",
       "/bin/validate"},
  };
}

TEST(ValidationV1ToV3, EmptyRoomReceivesSixNodes) {
  for (const auto& generation : generations_1_to_3()) {
    SCOPED_TRACE(generation.name);
    Elements elements;
    generation.add(elements, "t", "t_leaf", user_id_config());
    ASSERT_EQ(ids(elements),
              (Strings{"__validation_script", "__validation_check", "t_validation_config",
                       "t_validation", "t_validation_report", "t_validation_check"}));
    EXPECT_EQ(static_content(elements[0]), produced_asset_file(generation.produced));
    EXPECT_EQ(static_content(elements[0]), tzr::assets::get(generation.runner));
    EXPECT_EQ(static_content(elements[1]), asset_file("validation/v1_to_v11/check_validation.py"));
    EXPECT_EQ(static_content(elements[2]), kUserIdConfigJson);

    const auto validation = container_of(elements[3]);
    EXPECT_EQ(validation.image.command,
              validation_command(generation.validator_option, generation.validator));
    EXPECT_EQ(mounts_of(validation.image), (Mounts{{"run_validation.py", "__validation_script"},
                                                   {"validation_config", "t_validation_config"},
                                                   {"input_data", "t_leaf"}}));
    EXPECT_EQ(validation.dependencies,
              (Strings{"t_leaf", "__validation_script", "t_validation_config"}));
    EXPECT_TRUE(validation.image.enable_logs_on_error);
    EXPECT_FALSE(validation.image.enable_logs_on_success);
    expect_no_extra_settings(validation.image, "t_validation");
    expect_report_and_check(elements, "t");
  }
  EXPECT_EQ(tzr::validation::v3::get_validation_report_id("t"), "t_validation_report");
}

// Places a leaf node under the runner's id before the call. Were the kind or content compared too,
// the leaf would not match and a second __validation_script would be appended.
TEST(ValidationV0ToV3, SharedNodesAreLookedUpByIdAlone) {
  std::vector<Generation> all = generations_1_to_3();
  all.insert(all.begin(), {"v0", bind_generation<tzr::validation::v0::add_nodes_for_validation>(),
                           "validation/v0/run_validation.py", "validation/v0/run_validation.py",
                           "--wasm", "/input/validate_wasm"});
  for (const auto& generation : all) {
    SCOPED_TRACE(generation.name);
    // An element of another kind that carries the runner's id counts as the
    // runner: it keeps its place and nothing replaces it.
    Elements elements = {foreign_element("__validation_script")};
    generation.add(elements, "t", "t_leaf", user_id_config());
    EXPECT_EQ(elements[0], foreign_element("__validation_script"));
    // With the runner taken as present, the first appended node is the next missing shared one:
    // __validation_wasm, which v0 alone ships, else __validation_check.
    const std::string first_new = elements[1].id;
    EXPECT_EQ(first_new,
              std::string(generation.name) == "v0" ? "__validation_wasm" : "__validation_check");
    EXPECT_EQ(std::count_if(elements.begin(), elements.end(),
                            [](const auto& e) { return e.id == "__validation_script"; }),
              1);
    EXPECT_EQ(mounts_of(container_of(find(elements, "t_validation")).image).front(),
              (std::pair<std::string, std::string>{"run_validation.py", "__validation_script"}));
  }
}

TEST(ValidationV0ToV3, RepeatedPrefixAppendsASecondSetAndConfigIsCopied) {
  for (const auto& generation : generations_1_to_3()) {
    SCOPED_TRACE(generation.name);
    Elements elements;
    const vc::ValidationConfig config = hashed_email_config();
    generation.add(elements, "t", "t_leaf", config);
    generation.add(elements, "t", "t_leaf", config);
    // Six nodes came from the first call, so index 6 starts the second. The shared two are reused,
    // but the four dataset nodes are appended again under ids already in the list: a repeated
    // prefix is not refused.
    EXPECT_EQ(ids(elements, 6), (Strings{"t_validation_config", "t_validation",
                                         "t_validation_report", "t_validation_check"}));
    // Index 2 is the first call's configuration. Its hashing algorithm shows up as the format
    // HASH_SHA256_HEX, with no separate key for it.
    EXPECT_EQ(static_content(elements[2]), kHashedEmailConfigJson);
    EXPECT_EQ(config, hashed_email_config());  // the caller keeps its hashing algorithm
  }
}

}  // namespace
