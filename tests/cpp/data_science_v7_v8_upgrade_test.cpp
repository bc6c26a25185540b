// The steps from v6 to v7, from v7 to v8 and from v8 to the V9 node model:
// what carries over, what the V9 model makes of each V6 kind, and that the
// result compiles as a v9 room and, renamed, as a v13 room.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <variant>

#include "tzr/core/error.hpp"
#include "tzr/data_science/envelopes.hpp"

namespace {

namespace ds = tzr::data_science;

// Nodes whose V6 form the V9 model rewrites, and ones it keeps, with the
// Python and R scripting languages and the export credentials in the form of
// the node model at hand.
std::string nodes(const std::string& python, const std::string& r, const std::string& credentials) {
  // The text is already in the writer's key order and spacing, because the tests compare whole
  // strings. The three arguments are pasted in as raw JSON, so a string value must bring its own
  // quotes. Only the export connector e takes the credentials argument; the import connector i
  // keeps the plain string "k" in both node models.
  return R"([{"id":"k","name":"K","kind":{"leaf":{"isRequired":true,"kind":{"raw":{}}}}},)"
         R"({"id":"t","name":"T","kind":{"leaf":{"isRequired":false,"kind":{"table":{"columns":[)"
         R"({"name":"a","dataFormat":{"isNullable":true,"dataType":"integer"},)"
         R"("validation":{"name":"a","formatType":"INTEGER","allowNull":true}}],)"
         R"("validationNode":{"staticContentSpecificationId":"s","pythonSpecificationId":"p",)"
         R"("validation":{}}}}}}},)"
         R"({"id":"py","name":"Py","kind":{"computation":{"kind":{"scripting":{)"
         R"("staticContentSpecificationId":"s","scriptingSpecificationId":"p","scriptingLanguage":)" +
         python +
         R"(,"output":"/output","mainScript":{"name":"m.py","content":"x"},"additionalScripts":[],)"
         R"("dependencies":["t"],"enableLogsOnError":true,"enableLogsOnSuccess":false}}}}},)"
         R"({"id":"rs","name":"Rs","kind":{"computation":{"kind":{"scripting":{)"
         R"("staticContentSpecificationId":"s","scriptingSpecificationId":"p","scriptingLanguage":)" +
         r +
         R"(,"output":"/output","mainScript":{"name":"m.R","content":"y"},"additionalScripts":[],)"
         R"("dependencies":[],"enableLogsOnError":false,"enableLogsOnSuccess":true,)"
         R"("minimumContainerMemorySize":1024,"extraChunkCacheSizeToAvailableMemoryRatio":0.5}}}}},)"
         R"({"id":"i","name":"I","kind":{"computation":{"kind":{"importConnector":{"kind":{"aws":)"
         R"({"objectKey":"in.csv","bucket":"my-bucket","region":"eu-west-1"}},"credentialsDependency":"k",)"
         R"("specificationId":"c"}}}}},)"
         R"({"id":"e","name":"E","kind":{"computation":{"kind":{"exportConnector":{"kind":{"aws":)"
         R"({"objectKey":null,"bucket":"my-bucket","region":"eu-west-1"}},"credentialsDependency":)" +
         credentials +
         R"(,"specificationId":"c","dependency":{"name":"py","exportType":{"zipAllFiles":[]}}}}}}},)"
         R"({"id":"v","name":"V","kind":{"computation":{"kind":{"preview":{"dependency":"py",)"
         R"("quotaBytes":10}}}}}])";
}

// The ids s, p and c are the ones the nodes above refer to: s for static content, p for scripting
// and validation, c for the connectors. Renaming one means renaming it in both places.
const char* kSpecifications = R"([{"id":"s","attestationProtoBase64":"AA==","workerProtocol":1},)"
                              R"({"id":"p","attestationProtoBase64":"AA==","workerProtocol":2},)"
                              R"({"id":"c","attestationProtoBase64":"AA==","workerProtocol":3}])";

// The force_spark argument is a complete last member with its leading comma, not just a value. An
// empty string therefore leaves the key out, which is the form of v6 and v7, while
// `,"enableForceSparkValidation":false` lands directly after enableAirlock, where the writer puts
// it from v8 on.
std::string configuration(const std::string& node_list, const std::string& force_spark) {
  return R"({"id":"r","title":"T","description":"D","participants":[{"user":"a@x","permissions":)"
         R"([{"dataOwner":{"nodeId":"t"}},{"analyst":{"nodeId":"e"}}]}],"nodes":)" +
         node_list +
         R"(,"enableDevelopment":true,"enclaveRootCertificatePem":"P","enclaveSpecifications":)" +
         kSpecifications +
         R"(,"dcrSecretIdBase64":"AQI=","enableServersideWasmValidation":true,)"
         R"("enableTestDatasets":false,"enablePostWorker":true,"enableSqliteWorker":false,)"
         R"("enableSafePythonWorkerStacktrace":true,"enableAllowEmptyFilesInValidation":false,)"
         R"("enableAirlock":true)" +
         force_spark + "}";
}

// In the V6 form both languages and the export credentials are bare strings. Node lists of v6, v7
// and v8 rooms all use this constant, since the node model changes only in the step to v9.
const std::string kV6Nodes = nodes(R"("python")", R"("r")", R"("k")");
// Exactly two things differ from the V6 list: "python" becomes an object whose
// customVirtualEnvironmentId is null, and the export credentials "k" become {"user":"k"}. The
// language "r" stays a bare string.
const std::string kV9Nodes =
    nodes(R"({"python":{"customVirtualEnvironmentId":null}})", R"("r")", R"({"user":"k"})");

// A commit adding the Python scripting node of the list (its third node).
std::string commit(const std::string& node_list) {
  // The node is cut out by its text, from the opening brace of py up to the comma before rs. Both
  // ids must stay in the list, with py directly before rs; without py, find gives npos and substr
  // throws std::out_of_range.
  const std::size_t start = node_list.find(R"({"id":"py")");
  const std::size_t end = node_list.find(R"(,{"id":"rs")");
  // The pin is not hex, so a step that decoded it could not give the same text back; the
  // comparisons thus also show that it travels as plain text.
  return R"({"id":"c","name":"C","enclaveDataRoomId":"ab","historyPin":"not hex","kind":)"
         R"({"addComputation":{"node":)" +
         node_list.substr(start, end - start) +
         R"(,"analysts":["b@x"],"enclaveSpecifications":[]}}})";
}

// The variant index equals the version number, so version_of<6> is the v6 room. It returns a
// reference into the given room, which lets callers move the content out, and std::get throws
// std::bad_variant_access when the room holds another version.
template <std::size_t V>
auto& version_of(ds::DataScienceDataRoom& room) {
  return std::get<V>(room.value);
}

// Runs a single step, not the whole chain: parse, take the v6 alternative, move it into the v7
// upgrade, then wrap the result so that the writer adds the v7 tag. The parsed room is moved from
// and not used again.
std::string step_to_v7(const std::string& v6) {
  auto parsed = ds::parse_data_science_data_room_json(v6);
  return tzr::json::to_string(
      ds::DataScienceDataRoom{ds::v7::Version::upgrade(std::move(version_of<6>(parsed)))});
}

// Same path as step_to_v7, one version later; the input has to carry the v7 tag or version_of
// throws.
std::string step_to_v8(const std::string& v7) {
  auto parsed = ds::parse_data_science_data_room_json(v7);
  return tzr::json::to_string(
      ds::DataScienceDataRoom{ds::v8::Version::upgrade(std::move(version_of<7>(parsed)))});
}

// Returns the room itself rather than its text, because one test hands it straight to compile; the
// others write it out themselves.
ds::DataScienceDataRoom step_to_v9(const std::string& v8) {
  auto parsed = ds::parse_data_science_data_room_json(v8);
  return ds::DataScienceDataRoom{ds::v9::Version::upgrade(std::move(version_of<8>(parsed)))};
}

TEST(DataScienceUpgradeV7V8, V6RoomsStepToV7WithEverythingKept) {
  // Both sides come from the same configuration text, so the version tag is the only thing that
  // may differ.
  EXPECT_EQ(step_to_v7(R"({"v6":{"static":)" + configuration(kV6Nodes, "") + "}}"),
            R"({"v7":{"static":)" + configuration(kV6Nodes, "") + "}}");
  const std::string first = commit(kV6Nodes);
  // This text ends with three closing braces: one for the interactive record, one for the object
  // naming it and one for the version object. That is why the lines using it add only the opening
  // `{"v6":` or `{"v7":`. The same commit stands in the list twice, so merging duplicates would
  // show up as a difference.
  const std::string interactive = R"({"interactive":{"initialConfiguration":)" +
                                  configuration(kV6Nodes, "") + R"(,"commits":[)" + first + "," +
                                  first + R"(],"enableAutomergeFeature":true}}})";
  EXPECT_EQ(step_to_v7(R"({"v6":)" + interactive), R"({"v7":)" + interactive);
}

TEST(DataScienceUpgradeV7V8, V7RoomsStepToV8WithEverythingKeptAndForceSparkOff) {
  // The v7 input has no force-Spark key, and the v8 output states it as false, so the step fills
  // in the value and the writer does not omit it.
  EXPECT_EQ(step_to_v8(R"({"v7":{"static":)" + configuration(kV6Nodes, "") + "}}"),
            R"({"v8":{"static":)" +
                configuration(kV6Nodes, R"(,"enableForceSparkValidation":false)") + "}}");
  const std::string first = commit(kV6Nodes);
  const std::string v7 = R"({"v7":{"interactive":{"initialConfiguration":)" +
                         configuration(kV6Nodes, "") + R"(,"commits":[)" + first +
                         R"(],"enableAutomergeFeature":true}}})";
  // The new flag appears in the initial configuration only. The commit is expected back unchanged,
  // with its node still in the V6 form.
  EXPECT_EQ(step_to_v8(v7), R"({"v8":{"interactive":{"initialConfiguration":)" +
                                configuration(kV6Nodes, R"(,"enableForceSparkValidation":false)") +
                                R"(,"commits":[)" + first +
                                R"(],"enableAutomergeFeature":true}}})");
}

TEST(DataScienceUpgradeV7V8, V8RoomsMoveToTheV9NodeModelWithForceSparkOff) {
  // Covers a v8 room without the flag and one where it is true. Both must give false in v9, so the
  // step does not carry the v8 value over.
  for (const char* force_spark : {"", R"(,"enableForceSparkValidation":true)"}) {
    EXPECT_EQ(tzr::json::to_string(
                  step_to_v9(R"({"v8":{"static":)" + configuration(kV6Nodes, force_spark) + "}}")),
              R"({"v9":{"static":)" +
                  configuration(kV9Nodes, R"(,"enableForceSparkValidation":false)") + "}}");
  }
  // Commits keep their texts (no pin is recomputed) and order; their nodes move too.
  const std::string first = commit(kV6Nodes);
  // Automerge is false here and true in the next case, so a step that set a fixed value instead of
  // copying it would fail one of the two.
  const std::string v8 = R"({"v8":{"interactive":{"initialConfiguration":)" +
                         configuration(kV6Nodes, R"(,"enableForceSparkValidation":true)") +
                         R"(,"commits":[)" + first + "," + first +
                         R"(],"enableAutomergeFeature":false}}})";
  // The expected commit is cut from the V9 list, so its Python language must have become the
  // object form, just like the node in the configuration.
  const std::string next = commit(kV9Nodes);
  EXPECT_EQ(tzr::json::to_string(step_to_v9(v8)),
            R"({"v9":{"interactive":{"initialConfiguration":)" +
                configuration(kV9Nodes, R"(,"enableForceSparkValidation":false)") +
                R"(,"commits":[)" + next + "," + next + R"(],"enableAutomergeFeature":false}}})");
  // With an empty node list the participants still name t and e. The case passes only while
  // neither parsing nor this step looks those node ids up.
  const std::string empty = R"({"v8":{"interactive":{"initialConfiguration":)" +
                            configuration("[]", "") +
                            R"(,"commits":[],"enableAutomergeFeature":true}}})";
  EXPECT_EQ(tzr::json::to_string(step_to_v9(empty)),
            R"({"v9":{"interactive":{"initialConfiguration":)" +
                configuration("[]", R"(,"enableForceSparkValidation":false)") +
                R"(,"commits":[],"enableAutomergeFeature":true}}})");
}

TEST(DataScienceUpgradeV7V8, UpgradedRoomCompilesAsTheV9RoomWrittenByHand) {
  // The v8 input sets the force-Spark flag to true, while the room written by hand leaves it out.
  // The outputs can only be equal because the step to v9 turns the flag off.
  auto upgraded_room = ds::compile(
      step_to_v9(R"({"v8":{"static":)" +
                 configuration(kV6Nodes, R"(,"enableForceSparkValidation":true)") + "}}"));
  const auto written = ds::compile(ds::parse_data_science_data_room_json(
      R"({"v9":{"static":)" + configuration(kV9Nodes, "") + "}}"));
  // Compares the compiled data rooms only, not any other part of the compile results.
  EXPECT_EQ(upgraded_room.data_room, written.data_room);
  // From v9 to v13 only the version changes: the same configuration compiles
  // as v13 too.
  const auto latest = ds::compile(ds::parse_data_science_data_room_json(
      R"({"v13":{"static":)" + configuration(kV9Nodes, "") + "}}"));
  // Checks just that compiling v13 yields some output; its content is not compared with v9.
  EXPECT_FALSE(latest.data_room.empty());
}

TEST(DataScienceUpgradeV7V8, TheChainRunsFromV6PastV9) {
  for (const char* version : {"v6", "v7"}) {
    auto room = ds::upgrade_to_latest(ds::parse_data_science_data_room_json(
        R"({")" + std::string(version) + R"(":{"static":)" + configuration(kV6Nodes, "") + "}}"));
    // As the index is the version number, 9 or more means the chain got at least as far as v9. A
    // lower bound keeps the test valid when later versions are added.
    EXPECT_GE(room.value.index(), 9u) << version;
  }
}

}  // namespace
