#include <gtest/gtest.h>

#include <string>

#include "tzr/core/error.hpp"
#include "tzr/data_science/envelopes.hpp"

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

std::string upgraded(const std::string& text) {
  return tzr::json::to_string(ds::upgrade_to_latest(ds::parse_data_science_data_room_json(text)));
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
  const std::string v0 = std::string(R"({"v0":{"interactive":{"initialConfiguration":)") +
                         kConfigV1 + R"(,"commits":[)" + commit + "," + commit + "]}}}";
  EXPECT_EQ(upgraded(v0), std::string(R"({"v2":{"interactive":{"initialConfiguration":)") +
                              kConfigV2 + R"(,"commits":[)" + commit + "," + commit +
                              R"(],"enableAutomergeFeature":false}}})");
  const std::string v1 = std::string(R"({"v1":{"interactive":{"initialConfiguration":)") +
                         kConfigV1 + R"(,"commits":[],"enableAutomergeFeature":true}}})";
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

TEST(DataScienceUpgrade, RoomsFromV9ReachV13Unchanged) {
  // v9 to v13 carry the configuration over as it is: only the tag changes,
  // and a missing force-Spark switch is written as false.
  std::string unforced = config_v9(false);
  unforced.pop_back();
  unforced += R"(,"enableForceSparkValidation":false})";
  for (const char* tag : {"v9", "v10", "v11", "v12"}) {
    for (const bool force_spark : {false, true}) {
      SCOPED_TRACE(std::string(tag) + (force_spark ? " forced" : ""));
      auto parsed = ds::upgrade_to_latest(ds::parse_data_science_data_room_json(
          std::string(R"({")") + tag + R"(":{"static":)" + config_v9(force_spark) + "}}"));
      EXPECT_TRUE(ds::is_latest(parsed));
      EXPECT_EQ(tzr::json::to_string(parsed),
                R"({"v13":{"static":)" + (force_spark ? config_v9(true) : unforced) + "}}");
    }
  }
}

TEST(DataScienceUpgrade, ChainStopsBeforeAVersionNotServed) {
  // A v2 room stays at v2 while the version after it is not served.
  const std::string expected = std::string(R"({"v2":{"static":)") + kConfigV2 + "}}";
  EXPECT_EQ(upgraded(expected), expected);
  EXPECT_FALSE(ds::is_latest(ds::parse_data_science_data_room_json(expected)));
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
