/*
 * Steps data science rooms, given as JSON text, up through the versions and compares the JSON
 * written at the end with the text expected. Two roads are exercised: single steps through each
 * version's own upgrade, and upgrade_to_latest, which goes to the newest version in one call. The
 * configuration constants supply both input and expected output, and small helpers extend them
 * with the flags that later versions add. Because the comparisons are mostly of whole strings, key
 * order and spacing in these constants matter as much as the values.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "tzr/core/error.hpp"
#include "tzr/data_science/envelopes.hpp"
#include "tzr/json/codec.hpp"

namespace {

namespace ds = tzr::data_science;

// Configuration shared by the v0 and v1 rooms. It has one node for each case the step to v2 must
// handle: a raw leaf, a table with a nullable and a non-nullable column, and an SQL computation.
// The raw leaf and the computation come through unchanged, while the table is rewritten.
const char* kConfigV1 =
    R"({"id":"r","title":"T","description":"D","participants":[],"nodes":[)"
    R"({"id":"a","name":"A","kind":{"leaf":{"isRequired":true,"kind":{"raw":{}}}}},)"
    R"({"id":"t","name":"T","kind":{"leaf":{"isRequired":false,"kind":{"table":{"sqlSpecificationId":"s",)"
    R"("columns":[{"name":"a","dataFormat":{"isNullable":true,"dataType":"integer"}},)"
    R"({"name":"b","dataFormat":{"isNullable":false,"dataType":"string"}}]}}}}},)"
    R"({"id":"q","name":"Q","kind":{"computation":{"kind":{"sql":{"specificationId":"s","statement":"S",)"
    R"("privacyFilter":null,"dependencies":[]}}}}}],)"
    R"("enableDevelopment":true,"enclaveRootCertificatePem":"P","enclaveSpecifications":[],)"
    R"("dcrSecretIdBase64":null})";

// What kConfigV1 becomes in v2. The table loses its sqlSpecificationId, and each column gains a
// validation derived from its format: integer with isNullable true gives INTEGER with allowNull
// true. The table also gains a validation node with placeholder specification ids, and the room
// gains four flags set to false. The text must end with the closing brace of the object, because
// config_v3 and config_v9 cut off that one character to append keys.
const char* kConfigV2 =
    R"({"id":"r","title":"T","description":"D","participants":[],"nodes":[)"
    R"({"id":"a","name":"A","kind":{"leaf":{"isRequired":true,"kind":{"raw":{}}}}},)"
    R"({"id":"t","name":"T","kind":{"leaf":{"isRequired":false,"kind":{"table":{"columns":[)"
    R"({"name":"a","dataFormat":{"isNullable":true,"dataType":"integer"},)"
    R"("validation":{"name":"a","formatType":"INTEGER","allowNull":true}},)"
    R"({"name":"b","dataFormat":{"isNullable":false,"dataType":"string"},)"
    R"("validation":{"name":"b","formatType":"STRING","allowNull":false}}],)"
    R"("validationNode":{"staticContentSpecificationId":"NOT_SPECIFIED",)"
    R"("pythonSpecificationId":"NOT_SPECIFIED","validation":{}}}}}}},)"
    R"({"id":"q","name":"Q","kind":{"computation":{"kind":{"sql":{"specificationId":"s","statement":"S",)"
    R"("privacyFilter":null,"dependencies":[]}}}}}],)"
    R"("enableDevelopment":true,"enclaveRootCertificatePem":"P","enclaveSpecifications":[],)"
    R"("dcrSecretIdBase64":null,"enableServersideWasmValidation":false,"enableTestDatasets":false,)"
    R"("enablePostWorker":false,"enableSqliteWorker":false})";

// The room stepped up to version `until` (v2 unless said), one version at a
// time, nodes included (upgrade_to_latest moves the nodes to the newest node
// model in one pass; the digests check that both roads give the same room).
std::string upgraded(const std::string& text, std::size_t until = 2) {
  // The variant index doubles as the version number, so index 2 is v2. A room already at or past
  // `until` is written back without a step.
  auto room = ds::parse_data_science_data_room_json(text);
  while (room.value.index() < until) {
    std::visit(
        [&](auto& versioned) {
          using Version = ds::VersionServing<std::decay_t<decltype(versioned)>>;
          // The checks are nested `if constexpr` because tuple_element_t with an index past the
          // end would not compile. The bound therefore has to be tested before Next is named.
          if constexpr (!std::is_void_v<Version>) {
            constexpr std::size_t next = ds::kVersionIndex<Version> + 1;
            if constexpr (next < ds::kListedVersionCount) {
              using Next = std::tuple_element_t<next, ds::ServedVersions>;
              if constexpr (ds::kIsServed<Next>) {
                // The assignment replaces the alternative that `versioned` refers to. The upgrade
                // has finished by then, and the return right after it keeps the old reference from
                // being used again.
                room.value = Next::upgrade(std::move(versioned));
                return;
              }
            }
          }
          // Reached when the current version has no served successor. Without the throw the index
          // would stay the same and the loop would never end.
          throw std::logic_error("no step");
        },
        room.value);
  }
  return tzr::json::to_string(room);
}

TEST(DataScienceUpgrade, StaticRoomsReachV2WithPlaceholderValidation) {
  // v0 and v1 rooms share the same configuration text, so one expected result serves both.
  const std::string expected = std::string(R"({"v2":{"static":)") + kConfigV2 + "}}";
  EXPECT_EQ(upgraded(std::string(R"({"v1":{"static":)") + kConfigV1 + "}}"), expected);
  EXPECT_EQ(upgraded(std::string(R"({"v0":{"static":)") + kConfigV1 + "}}"), expected);
}

TEST(DataScienceUpgrade, InteractiveRoomsKeepCommitsAndAutomerge) {
  // "zz" is not hex and "0" is half a byte, yet both must come out as they went in: the upgrade
  // carries these fields as text.
  const std::string commit =
      R"({"id":"c","name":"C","enclaveDataRoomId":"zz","historyPin":"0","kind":{"addComputation":)"
      R"({"node":{"id":"n","name":"N","kind":{"leaf":{"isRequired":true,"kind":{"raw":{}}}}},)"
      R"("analysts":["x"],"enclaveSpecifications":[]}}})";
  // The v0 room has no automerge key, so v2 must write it as false. The same commit is listed
  // twice to show that the list is neither shortened nor merged.
  const std::string v0 = std::string(R"({"v0":{"interactive":{"initialConfiguration":)") +
                         kConfigV1 + R"(,"commits":[)" + commit + "," + commit + "]}}}";
  EXPECT_EQ(upgraded(v0), std::string(R"({"v2":{"interactive":{"initialConfiguration":)") +
                              kConfigV2 + R"(,"commits":[)" + commit + "," + commit +
                              R"(],"enableAutomergeFeature":false}}})");
  const std::string v1 = std::string(R"({"v1":{"interactive":{"initialConfiguration":)") +
                         kConfigV1 + R"(,"commits":[],"enableAutomergeFeature":true}}})";
  // Here the flag is already set in v1 and must survive as true. The search covers only the end of
  // the room, since the configuration is compared in full above.
  EXPECT_NE(upgraded(v1).find(R"("commits":[],"enableAutomergeFeature":true)"), std::string::npos);
}

TEST(DataScienceUpgrade, OnePassUpgradeEqualsTheStepByStepChain) {
  // upgrade_to_latest moves a room's nodes to the newest node model at once;
  // stepping every version in turn must give the same room, commits included.
  const std::string commit =
      R"({"id":"c","name":"C","enclaveDataRoomId":"zz","historyPin":"0","kind":{"addComputation":)"
      R"({"node":{"id":"n","name":"N","kind":{"leaf":{"isRequired":true,"kind":{"raw":{}}}}},)"
      R"("analysts":["x"],"enclaveSpecifications":[]}}})";
  // Starting at different versions makes the chains differ in length, and the interactive rooms
  // add commits, whose nodes must be moved to the new model too.
  const std::string rooms[] = {
      std::string(R"({"v0":{"static":)") + kConfigV1 + "}}",
      std::string(R"({"v1":{"static":)") + kConfigV1 + "}}",
      std::string(R"({"v2":{"static":)") + kConfigV2 + "}}",
      std::string(R"({"v0":{"interactive":{"initialConfiguration":)") + kConfigV1 +
          R"(,"commits":[)" + commit + "]}}}",
      std::string(R"({"v1":{"interactive":{"initialConfiguration":)") + kConfigV1 +
          R"(,"commits":[)" + commit + R"(],"enableAutomergeFeature":true}}})",
  };
  for (const std::string& room : rooms) {
    // Twenty characters are enough to tell version and form apart: {"v0":{"interactive" is exactly
    // that long.
    SCOPED_TRACE(room.substr(0, 20));
    auto one_pass = ds::upgrade_to_latest(ds::parse_data_science_data_room_json(room));
    // The one-pass result comes first because its index tells upgraded() how far to step, so the
    // test follows the newest version without naming it.
    ASSERT_TRUE(ds::is_latest(one_pass));
    EXPECT_EQ(tzr::json::to_string(one_pass), upgraded(room, one_pass.value.index()));
  }
}

// A v9/v13 configuration: v2's keys and the three flags after them.
std::string config_v9(bool force_spark) {
  // The closing brace is removed so that more keys can follow, then put back by whichever ending
  // is chosen. With force_spark false the last key is left out altogether, not written as false.
  std::string config(kConfigV2);
  config.pop_back();
  return config +
         R"(,"enableSafePythonWorkerStacktrace":false,"enableAllowEmptyFilesInValidation":false,)"
         R"("enableAirlock":true)" +
         (force_spark ? R"(,"enableForceSparkValidation":true})" : "}");
}

// The switch is written out as true in the input, so the room can come back character for
// character.
TEST(DataScienceUpgrade, TheLatestVersionIsKeptAsItIs) {
  const std::string room = R"({"v13":{"static":)" + config_v9(true) + "}}";
  auto parsed = ds::upgrade_to_latest(ds::parse_data_science_data_room_json(room));
  EXPECT_TRUE(ds::is_latest(parsed));
  EXPECT_EQ(tzr::json::to_string(parsed), room);
}

TEST(DataScienceUpgrade, RoomsFromV9ReachV13Unchanged) {
  // v9 to v13 carry the configuration over as it is: only the tag changes,
  // and a missing force-Spark switch is written as false.
  std::string unforced = config_v9(false);
  // Reopens the object in the same way, to add the switch that the input leaves out but v13
  // writes.
  unforced.pop_back();
  unforced += R"(,"enableForceSparkValidation":false})";
  for (const char* tag : {"v9", "v10", "v11", "v12"}) {
    for (const bool force_spark : {false, true}) {
      SCOPED_TRACE(std::string(tag) + (force_spark ? " forced" : ""));
      auto parsed = ds::upgrade_to_latest(ds::parse_data_science_data_room_json(
          std::string(R"({")") + tag + R"(":{"static":)" + config_v9(force_spark) + "}}"));
      EXPECT_TRUE(ds::is_latest(parsed));
      // A forced room keeps its true; an unforced one gains the explicit false.
      EXPECT_EQ(tzr::json::to_string(parsed),
                R"({"v13":{"static":)" + (force_spark ? config_v9(true) : unforced) + "}}");
    }
  }
}

TEST(DataScienceUpgrade, EveryServedVersionReachesTheLatest) {
  // Every version is served, so a v2 room steps all the way to v13.
  const std::string v2 = std::string(R"({"v2":{"static":)") + kConfigV2 + "}}";
  EXPECT_FALSE(ds::is_latest(ds::parse_data_science_data_room_json(v2)));
  EXPECT_TRUE(ds::is_latest(ds::upgrade_to_latest(ds::parse_data_science_data_room_json(v2))));
}

// kConfigV2 with the stack-trace flag after its keys.
std::string config_v3(bool stacktrace) {
  // Removes the closing brace to append one more key; both endings close the object again.
  std::string config(kConfigV2);
  config.pop_back();
  return config + R"(,"enableSafePythonWorkerStacktrace":)" + (stacktrace ? "true}" : "false}");
}

// One step of the chain, as the front's upgrade takes it.
template <std::size_t From>
std::string stepped(const std::string& text) {
  // Takes exactly one step, chosen at compile time. The text must hold a room of version `From`,
  // or std::get throws. Unlike upgraded(), this lets a test look at one version's upgrade by
  // itself.
  auto room = ds::parse_data_science_data_room_json(text);
  using Next = std::tuple_element_t<From + 1, ds::ServedVersions>;
  ds::DataScienceDataRoom next{Next::upgrade(std::move(std::get<From>(room.value)))};
  return tzr::json::to_string(next);
}

TEST(DataScienceUpgrade, V2RoomsGainTheStacktraceFlagOffAndKeepItInV4) {
  const std::string commit =
      R"({"id":"c","name":"C","enclaveDataRoomId":"ab","historyPin":"cd","kind":{"addComputation":)"
      R"({"node":{"id":"n","name":"N","kind":{"leaf":{"isRequired":true,"kind":{"raw":{}}}}},)"
      R"("analysts":["x","y"],"enclaveSpecifications":[]}}})";
  // Automerge is on here, so a step that reset it to false would show up in the comparison.
  const std::string v2 = std::string(R"({"v2":{"interactive":{"initialConfiguration":)") +
                         kConfigV2 + R"(,"commits":[)" + commit + "," + commit +
                         R"(],"enableAutomergeFeature":true}}})";
  const std::string v3 = std::string(R"({"v3":{"interactive":{"initialConfiguration":)") +
                         config_v3(false) + R"(,"commits":[)" + commit + "," + commit +
                         R"(],"enableAutomergeFeature":true}}})";
  EXPECT_EQ(stepped<2>(v2), v3);
  std::string v4 = v3;
  // In {"v3": the digit is at position 3, after the brace, the quote and the v. Changing it is
  // enough, since v4 keeps the rest of the room as it is.
  v4.replace(3, 1, "4");
  EXPECT_EQ(stepped<3>(v3), v4);

  // A flag set in v3 is carried into v4; static rooms stay static.
  const std::string on = std::string(R"({"v3":{"static":)") + config_v3(true) + "}}";
  EXPECT_EQ(stepped<3>(on), std::string(R"({"v4":{"static":)") + config_v3(true) + "}}");
  EXPECT_EQ(stepped<2>(std::string(R"({"v2":{"static":)") + kConfigV2 + "}}"),
            std::string(R"({"v3":{"static":)") + config_v3(false) + "}}");
}

TEST(DataScienceUpgrade, V2RoomsWalkTheChainThroughV4) {
  const std::string v2 = std::string(R"({"v2":{"static":)") + kConfigV2 + "}}";
  auto room = ds::upgrade_to_latest(ds::parse_data_science_data_room_json(v2));
  // Index 4 is v4, so this holds for any newest version from v4 on. The exact text is compared
  // only if the upgrade stops there.
  EXPECT_GE(room.value.index(), 4u);
  if (room.value.index() == 4u) {
    EXPECT_EQ(tzr::json::to_string(room),
              std::string(R"({"v4":{"static":)") + config_v3(false) + "}}");
  }
}

TEST(DataScienceUpgrade, UpgradedTablesNeedSpecificationsToCompile) {
  auto room = ds::upgrade_to_latest(
      ds::parse_data_science_data_room_json(std::string(R"({"v1":{"static":)") + kConfigV1 + "}}"));
  // The exception is caught by hand because the test checks its message, not just its type. If
  // compile returns normally, FAIL reports it.
  try {
    ds::compile(std::move(room));
    FAIL() << "expected a compile error";
  } catch (const tzr::CompileError& e) {
    // The name in the message is the placeholder pythonSpecificationId that the step to v2 gives a
    // table. The room's enclaveSpecifications list is empty, so nothing can match it: an upgraded
    // room can be written as JSON but needs real specifications before it compiles.
    EXPECT_EQ(e.message(), "No python enclave specification found for 'NOT_SPECIFIED'");
  }
}

}  // namespace
