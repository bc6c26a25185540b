#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "tzr/data_science/envelopes.hpp"
#include "tzr/data_science/v6/data_room.hpp"
#include "tzr/json/codec.hpp"

namespace {

namespace ds = tzr::data_science;

// Every V2 kind that compiles, with the optional memory settings present and absent (the
// writer leaves absent ones out).
const std::string kNodes =
    R"([{"id":"r","name":"R","kind":{"leaf":{"isRequired":true,"kind":{"raw":{}}}}},)"
    R"({"id":"t","name":"T","kind":{"leaf":{"isRequired":false,"kind":{"table":{"columns":[)"
    R"({"name":"a","dataFormat":{"isNullable":true,"dataType":"integer"},)"
    R"("validation":{"name":"a","formatType":"INTEGER","allowNull":true}}],)"
    R"("validationNode":{"staticContentSpecificationId":"static","pythonSpecificationId":"python",)"
    R"("validation":{}}}}}}},)"
    R"({"id":"q","name":"Q","kind":{"computation":{"kind":{"sql":{"specificationId":"sql",)"
    R"("statement":"S","privacyFilter":{"minimumRowsCount":3},)"
    R"("dependencies":[{"tableName":"t","nodeId":"t"}]}}}}},)"
    R"({"id":"p","name":"P","kind":{"computation":{"kind":{"scripting":{)"
    R"("staticContentSpecificationId":"static","scriptingSpecificationId":"python",)"
    R"("scriptingLanguage":"python","output":"/output","mainScript":{"name":"m","content":"x"},)"
    R"("additionalScripts":[],"dependencies":["q"],"enableLogsOnError":true,)"
    R"("enableLogsOnSuccess":false,"minimumContainerMemorySize":1024}}}}},)"
    R"({"id":"rs","name":"RS","kind":{"computation":{"kind":{"scripting":{)"
    R"("staticContentSpecificationId":"static","scriptingSpecificationId":"python",)"
    R"("scriptingLanguage":"r","output":"/output","mainScript":{"name":"m","content":"x"},)"
    R"("additionalScripts":[],"dependencies":[],"enableLogsOnError":false,)"
    R"("enableLogsOnSuccess":false,"extraChunkCacheSizeToAvailableMemoryRatio":0.5}}}}},)"
    R"({"id":"k","name":"K","kind":{"computation":{"kind":{"s3Sink":{"specificationId":"sql",)"
    R"("endpoint":"e","region":"x","credentialsDependencyId":"r","uploadDependencyId":"q",)"
    R"("s3Provider":"Gcs"}}}}}])";

const std::string kSpecs = R"([{"id":"sql","attestationProtoBase64":"AA==","workerProtocol":1},)"
                           R"({"id":"python","attestationProtoBase64":"AA==","workerProtocol":2},)"
                           R"({"id":"static","attestationProtoBase64":"AA==","workerProtocol":3}])";

// The first fourteen keys of a v5 configuration (its last flag follows).
std::string configuration_start() {
  return R"({"id":"room","title":"T","description":"D","participants":[)"
         R"({"user":"a@x","permissions":[{"dataOwner":{"nodeId":"t"}},{"analyst":{"nodeId":"p"}}]}],)"
         R"("nodes":)" +
         kNodes + R"(,"enableDevelopment":true,"enclaveRootCertificatePem":"P",)" +
         R"("enclaveSpecifications":)" + kSpecs +
         R"(,"dcrSecretIdBase64":null,"enableServersideWasmValidation":true,)"
         R"("enableTestDatasets":true,"enablePostWorker":true,"enableSqliteWorker":true,)"
         R"("enableSafePythonWorkerStacktrace":true)";
}

std::string commit(const std::string& id, const std::string& pin) {
  return R"({"id":")" + id + R"(","name":"N","enclaveDataRoomId":"c0ffee","historyPin":")" + pin +
         R"(","kind":{"addComputation":{"node":{"id":"n)" + id +
         R"(","name":"N","kind":{"leaf":{"isRequired":true,"kind":{"raw":{}}}}},)"
         R"("analysts":["a@x","b@x"],"enclaveSpecifications":[]}}})";
}

const std::string kRootPin = "ab1bd5c8fd0da2b0b1d1a5e7aae1b95a1a1b52b4b6b4c52e6f0e2c3f2e0bd49d";

ds::v5::DataScienceDataRoomV5 read_v5(const std::string& text) {
  return tzr::json::from_text<ds::v5::DataScienceDataRoomV5>(text);
}

TEST(DataScienceUpgradeV5ToV6, ResetsTheEmptyFilesFlagAndAddsAirlockOff) {
  const std::string v5 = R"({"interactive":{"initialConfiguration":)" + configuration_start() +
                         R"(,"enableAllowEmptyFilesInValidation":true},"commits":[)" +
                         commit("1", kRootPin) + "," + commit("2", "not hex") +
                         R"(],"enableAutomergeFeature":true}})";
  // Nodes and commit kinds keep their JSON form: each V2 kind is the V6 kind of
  // the same name with the same record.
  const std::string expected =
      R"({"interactive":{"initialConfiguration":)" + configuration_start() +
      R"(,"enableAllowEmptyFilesInValidation":false,"enableAirlock":false})" + R"(,"commits":[)" +
      commit("1", kRootPin) + "," + commit("2", "not hex") + R"(],"enableAutomergeFeature":true}})";
  EXPECT_EQ(tzr::json::to_string(ds::v6::Version::upgrade(read_v5(v5))), expected);

  const std::string static_v5 =
      R"({"static":)" + configuration_start() + R"(,"enableAllowEmptyFilesInValidation":false}})";
  EXPECT_EQ(tzr::json::to_string(ds::v6::Version::upgrade(read_v5(static_v5))),
            R"({"static":)" + configuration_start() +
                R"(,"enableAllowEmptyFilesInValidation":false,"enableAirlock":false}})");
}

TEST(DataScienceUpgradeV5ToV6, TheUpgradedRoomCompilesAsTheV5RoomDid) {
  const std::string v5 =
      R"({"static":)" + configuration_start() + R"(,"enableAllowEmptyFilesInValidation":true}})";
  auto compiled_v5 = ds::v5::Version::compile(read_v5(v5));
  auto compiled_v6 = ds::v6::Version::compile(ds::v6::Version::upgrade(read_v5(v5)));
  EXPECT_EQ(compiled_v5.data_room, compiled_v6.data_room);
  ASSERT_EQ(compiled_v6.data_room.initial_configuration->elements.size(), 20u);
  EXPECT_EQ(compiled_v6.data_room.initial_configuration->elements.back().id, "participant_a@x");
}

}  // namespace
