/*
 * Checks the step from v5 to v6 data rooms by building rooms as JSON text, parsing them, upgrading
 * them and comparing the written JSON or the compiled messages. The shared helpers supply the
 * nodes, specifications, configuration keys and commits, and each test adds the flags that belong
 * to its version. Because input and expected output come from the same helpers, a difference can
 * come only from the flags a test writes itself or from the upgrade. The last test begins one
 * version earlier and walks a v4 room through v5 into v6 before compiling it.
 */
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

// The ids match the specification ids named in `kNodes`; a node kind added there with a new
// specification needs an entry here too.
const std::string kSpecs = R"([{"id":"sql","attestationProtoBase64":"AA==","workerProtocol":1},)"
                           R"({"id":"python","attestationProtoBase64":"AA==","workerProtocol":2},)"
                           R"({"id":"static","attestationProtoBase64":"AA==","workerProtocol":3}])";

// The first fourteen keys of a v5 configuration (its last flag follows).
std::string configuration_start() {
  // The object is left open on purpose. A v4 room closes it at once, a v5 room appends one flag
  // first and a v6 room two, so the caller must add the closing brace.
  return R"({"id":"room","title":"T","description":"D","participants":[)"
         R"({"user":"a@x","permissions":[{"dataOwner":{"nodeId":"t"}},{"analyst":{"nodeId":"p"}}]}],)"
         R"("nodes":)" +
         kNodes + R"(,"enableDevelopment":true,"enclaveRootCertificatePem":"P",)" +
         R"("enclaveSpecifications":)" + kSpecs +
         R"(,"dcrSecretIdBase64":null,"enableServersideWasmValidation":true,)"
         R"("enableTestDatasets":true,"enablePostWorker":true,"enableSqliteWorker":true,)"
         R"("enableSafePythonWorkerStacktrace":true)";
}

// Builds a commit that adds one raw leaf, with the node id made from the commit id: commit "1"
// adds node "n1". Both arguments go into the JSON unescaped, so they must hold no quotes or
// backslashes.
std::string commit(const std::string& id, const std::string& pin) {
  return R"({"id":")" + id + R"(","name":"N","enclaveDataRoomId":"c0ffee","historyPin":")" + pin +
         R"(","kind":{"addComputation":{"node":{"id":"n)" + id +
         R"(","name":"N","kind":{"leaf":{"isRequired":true,"kind":{"raw":{}}}}},)"
         R"("analysts":["a@x","b@x"],"enclaveSpecifications":[]}}})";
}

// SHA-256 of the room id bytes: the pin of a room without commits.
const std::string kRootPin = "c47a10dc272b1221f0380a2ae0f7d7fa830b3e378f2f5309bbf13f61ad211913";

ds::v5::DataScienceDataRoomV5 read_v5(const std::string& text) {
  return tzr::json::from_text<ds::v5::DataScienceDataRoomV5>(text);
}

TEST(DataScienceUpgradeV5ToV6, ResetsTheEmptyFilesFlagAndAddsAirlockOff) {
  // The flag starts as true so that its reset to false is visible. The second commit's pin, "not
  // hex", must come out unchanged, which shows that the upgrade copies pins without decoding them.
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
  // The comparison is on text, so the order of keys counts as well as their values.
  EXPECT_EQ(tzr::json::to_string(ds::v6::Version::upgrade(read_v5(v5))), expected);

  // The static form has no commits and no automerge flag. Here the empty-files flag is already
  // false and must stay so.
  const std::string static_v5 =
      R"({"static":)" + configuration_start() + R"(,"enableAllowEmptyFilesInValidation":false}})";
  EXPECT_EQ(tzr::json::to_string(ds::v6::Version::upgrade(read_v5(static_v5))),
            R"({"static":)" + configuration_start() +
                R"(,"enableAllowEmptyFilesInValidation":false,"enableAirlock":false}})");
}

TEST(DataScienceUpgradeV5ToV6, TheUpgradedRoomCompilesAsTheV5RoomDid) {
  const std::string v5 =
      R"({"static":)" + configuration_start() + R"(,"enableAllowEmptyFilesInValidation":true}})";
  // The room is parsed afresh for each compile, so the two results share no state. The v5 side
  // keeps the empty-files flag on while the upgrade turns it off, and equal messages show that the
  // flag does not reach this room's compiled form.
  auto compiled_v5 = ds::v5::Version::compile(read_v5(v5));
  auto compiled_v6 = ds::v6::Version::compile(ds::v6::Version::upgrade(read_v5(v5)));
  EXPECT_EQ(compiled_v5.data_room, compiled_v6.data_room);
  const auto room = tzr::proto::data_room::decode_data_room_message(compiled_v6.data_room);
  // Six nodes, three specifications and one participant give twenty elements because some nodes
  // compile to several. A change in what a node kind emits shows up here first.
  ASSERT_EQ(room.initial_configuration->elements.size(), 20u);
  // The participant's element closes the list, after those of the nodes.
  EXPECT_EQ(room.initial_configuration->elements.back().id, "participant_a@x");
}

TEST(DataScienceUpgradeV5ToV6, V4RoomsStepThroughV5IntoV6AndCompile) {
  // A v4 room: the configuration's fourteen keys, the stack-trace flag on.
  const std::string v4 = R"({"v4":{"interactive":{"initialConfiguration":)" +
                         configuration_start() + R"(},"commits":[)" + commit("1", kRootPin) +
                         R"(],"enableAutomergeFeature":false}}})";
  // The variant index doubles as the version number: index 4 is v4, and `std::get<4>` throws if
  // the parser chose another version.
  auto room = ds::parse_data_science_data_room_json(v4);
  auto v5 = ds::v5::Version::upgrade(std::move(std::get<4>(room.value)));
  EXPECT_EQ(tzr::json::to_string(v5),
            R"({"interactive":{"initialConfiguration":)" + configuration_start() +
                R"(,"enableAllowEmptyFilesInValidation":false},"commits":[)" +
                commit("1", kRootPin) + R"(],"enableAutomergeFeature":false}})");
  // `v5` is moved from here, so its JSON has to be checked before this line. The same holds for
  // `v6` and the compile at the end.
  auto v6 = ds::v6::Version::upgrade(std::move(v5));
  EXPECT_EQ(tzr::json::to_string(v6),
            R"({"interactive":{"initialConfiguration":)" + configuration_start() +
                R"(,"enableAllowEmptyFilesInValidation":false,"enableAirlock":false},"commits":[)" +
                commit("1", kRootPin) + R"(],"enableAutomergeFeature":false}})");

  // The whole chain takes a v4 room at least as far as v6; the v6 room
  // compiles with its commit.
  auto latest = ds::upgrade_to_latest(ds::parse_data_science_data_room_json(v4));
  // A lower bound rather than an exact index lets later versions join the chain without a change
  // to this test.
  EXPECT_GE(latest.value.index(), 6u);
  auto compiled = ds::compile(ds::DataScienceDataRoom{std::move(v6)});
  EXPECT_EQ(compiled.commits.size(), 1u);
}

}  // namespace
