#include <gtest/gtest.h>

#include <cstddef>
#include <stdexcept>
#include <type_traits>
#include <variant>
#include <string>
#include <tuple>
#include <utility>

#include "tzr/core/error.hpp"
#include "tzr/data_science/envelopes.hpp"
#include "tzr/json/codec.hpp"

namespace {

namespace ds = tzr::data_science;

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
// time as upgrade_to_latest steps it; the chain goes on beyond v2.
std::string upgraded(const std::string& text, std::size_t until = 2) {
  auto room = ds::parse_data_science_data_room_json(text);
  while (room.value.index() < until) {
    std::visit(
        [&](auto& versioned) {
          using Version = ds::VersionServing<std::decay_t<decltype(versioned)>>;
          if constexpr (!std::is_void_v<Version>) {
            constexpr std::size_t next = ds::kVersionIndex<Version> + 1;
            if constexpr (next < ds::kListedVersionCount) {
              using Next = std::tuple_element_t<next, ds::ServedVersions>;
              if constexpr (ds::kIsServed<Next>) {
                room.value = Next::upgrade(std::move(versioned));
                return;
              }
            }
          }
          throw std::logic_error("no step");
        },
        room.value);
  }
  return tzr::json::to_string(room);
}

TEST(DataScienceUpgrade, StaticRoomsReachV2WithPlaceholderValidation) {
  const std::string expected = std::string(R"({"v2":{"static":)") + kConfigV2 + "}}";
  EXPECT_EQ(upgraded(std::string(R"({"v1":{"static":)") + kConfigV1 + "}}"), expected);
  EXPECT_EQ(upgraded(std::string(R"({"v0":{"static":)") + kConfigV1 + "}}"), expected);
}

TEST(DataScienceUpgrade, InteractiveRoomsKeepCommitsAndAutomerge) {
  const std::string commit =
      R"({"id":"c","name":"C","enclaveDataRoomId":"zz","historyPin":"0","kind":{"addComputation":)"
      R"({"node":{"id":"n","name":"N","kind":{"leaf":{"isRequired":true,"kind":{"raw":{}}}}},)"
      R"("analysts":["x"],"enclaveSpecifications":[]}}})";
  const std::string v0 = std::string(R"({"v0":{"interactive":{"initialConfiguration":)") + kConfigV1 +
                         R"(,"commits":[)" + commit + "," + commit + "]}}}";
  EXPECT_EQ(upgraded(v0), std::string(R"({"v2":{"interactive":{"initialConfiguration":)") +
                              kConfigV2 + R"(,"commits":[)" + commit + "," + commit +
                              R"(],"enableAutomergeFeature":false}}})");
  const std::string v1 = std::string(R"({"v1":{"interactive":{"initialConfiguration":)") + kConfigV1 +
                         R"(,"commits":[],"enableAutomergeFeature":true}}})";
  EXPECT_NE(upgraded(v1).find(R"("commits":[],"enableAutomergeFeature":true)"), std::string::npos);
}

// A v9/v13 configuration: v2's keys and the three flags after them.
std::string config_v9(bool force_spark) {
  std::string config(kConfigV2);
  config.pop_back();
  return config +
         R"(,"enableSafePythonWorkerStacktrace":false,"enableAllowEmptyFilesInValidation":false,)"
         R"("enableAirlock":true)" +
         (force_spark ? R"(,"enableForceSparkValidation":true})" : "}");
}

TEST(DataScienceUpgrade, TheLatestVersionIsKeptAsItIs) {
  const std::string room = R"({"v13":{"static":)" + config_v9(true) + "}}";
  auto parsed = ds::upgrade_to_latest(ds::parse_data_science_data_room_json(room));
  EXPECT_TRUE(ds::is_latest(parsed));
  EXPECT_EQ(tzr::json::to_string(parsed), room);
}

TEST(DataScienceUpgrade, ChainStopsBeforeAVersionNotServed) {
  // v9 to v10 is not built: the room stays v9, and a v2 room stops at the
  // last version served after it.
  const std::string room = R"({"v9":{"static":)" + config_v9(false) + "}}";
  auto parsed = ds::upgrade_to_latest(ds::parse_data_science_data_room_json(room));
  EXPECT_FALSE(ds::is_latest(parsed));
  EXPECT_EQ(parsed.value.index(), 9u);
  const std::string expected = std::string(R"({"v2":{"static":)") + kConfigV2 + "}}";
  auto v2 = ds::upgrade_to_latest(ds::parse_data_science_data_room_json(expected));
  EXPECT_FALSE(ds::is_latest(v2));
  EXPECT_GT(v2.value.index(), 2u);
  EXPECT_FALSE(ds::is_latest(ds::parse_data_science_data_room_json(expected)));
}

// kConfigV2 with the stack-trace flag after its keys.
std::string config_v3(bool stacktrace) {
  std::string config(kConfigV2);
  config.pop_back();
  return config + R"(,"enableSafePythonWorkerStacktrace":)" + (stacktrace ? "true}" : "false}");
}

// One step of the chain, as the front's upgrade takes it.
template <std::size_t From>
std::string stepped(const std::string& text) {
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
  const std::string v2 = std::string(R"({"v2":{"interactive":{"initialConfiguration":)") + kConfigV2 +
                         R"(,"commits":[)" + commit + "," + commit + R"(],"enableAutomergeFeature":true}}})";
  const std::string v3 = std::string(R"({"v3":{"interactive":{"initialConfiguration":)") +
                         config_v3(false) + R"(,"commits":[)" + commit + "," + commit +
                         R"(],"enableAutomergeFeature":true}}})";
  EXPECT_EQ(stepped<2>(v2), v3);
  std::string v4 = v3;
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
  EXPECT_GE(room.value.index(), 4u);
  if (room.value.index() == 4u) {
    EXPECT_EQ(tzr::json::to_string(room), std::string(R"({"v4":{"static":)") + config_v3(false) + "}}");
  }
}

TEST(DataScienceUpgrade, UpgradedTablesNeedSpecificationsToCompile) {
  auto room = ds::upgrade_to_latest(
      ds::parse_data_science_data_room_json(std::string(R"({"v1":{"static":)") + kConfigV1 + "}}"));
  try {
    ds::compile(std::move(room));
    FAIL() << "expected a compile error";
  } catch (const tzr::CompileError& e) {
    EXPECT_EQ(e.message(), "No python enclave specification found for 'NOT_SPECIFIED'");
  }
}

}  // namespace
