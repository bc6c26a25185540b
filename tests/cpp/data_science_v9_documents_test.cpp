// The room, configuration and commit documents of data science v9 and v13:
// one shape, whose reader errors name each version's records.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "json_test_util.hpp"
#include "tzr/data_science/v13/records.hpp"
#include "tzr/data_science/v9/records.hpp"

namespace {

namespace v9 = tzr::data_science::v9;
namespace v13 = tzr::data_science::v13;
using json_test::read_error;

// The written form of what was read, or the reader's error.
template <class T>
std::string roundtrip(std::string_view text) {
  // Turning the error into text lets a comparison fail with the reader's message in the output
  // instead of ending the test with an exception.
  try {
    // The qualification matters: this function has the same name, so an unqualified call would
    // call itself without end.
    return json_test::roundtrip<T>(text);
  } catch (const tzr::json::Error& e) {
    return e.display();
  }
}

std::string message(std::string text) { return text.substr(0, text.find(" at line ")); }

// Replaces every "{V}" with the version's suffix.
std::string versioned(std::string_view text, std::string_view version) {
  // Works on a copy. Each search resumes where the replacement was put, which ends only because
  // the suffix itself never contains "{V}". With "V9", "DataScienceCommit{V}" becomes
  // "DataScienceCommitV9".
  std::string out(text);
  for (std::size_t at = out.find("{V}"); at != std::string::npos; at = out.find("{V}", at)) {
    out.replace(at, 3, version);
  }
  return out;
}

// A minimal node in canonical form, used in configurations and commits of both versions, which
// share one node model.
constexpr std::string_view kNode =
    R"({"id":"a","name":"A","kind":{"leaf":{"isRequired":true,"kind":{"raw":{}}}}})";

// The configuration's canonical form, with the parts that cases vary.
std::string configuration(std::string_view secret = "null", std::string_view spark = "false") {
  // Both arguments are pasted in as raw JSON, not quoted here. That lets the error cases put in a
  // wrong type, such as 5 for the secret or null for the flag. The keys stand in the order in
  // which the writer emits them.
  return std::string(R"({"id":"room","title":"T","description":"D",)") +
         R"("participants":[{"user":"u@x","permissions":[{"dataOwner":{"nodeId":"a"}},{"manager":{}}]}],)" +
         R"("nodes":[)" + std::string(kNode) + R"(],"enableDevelopment":true,)" +
         R"("enclaveRootCertificatePem":"pem","enclaveSpecifications":[{"id":"e",)" +
         R"("attestationProtoBase64":"AA==","workerProtocol":1}],"dcrSecretIdBase64":)" +
         std::string(secret) +
         R"(,"enableServersideWasmValidation":false,"enableTestDatasets":true,)" +
         R"("enablePostWorker":false,"enableSqliteWorker":true,)" +
         R"("enableSafePythonWorkerStacktrace":false,"enableAllowEmptyFilesInValidation":true,)" +
         R"("enableAirlock":false,"enableForceSparkValidation":)" + std::string(spark) + "}";
}

// The configuration without the given keys (each written with its value).
std::string without(std::string text, std::initializer_list<std::string_view> members) {
  // Each member is matched as exact text and must include one comma, or the remaining JSON breaks:
  // the trailing comma for inner keys, the leading one for the last key. Only the first occurrence
  // is removed. If a text is not found, the expectation names it and erase then throws
  // std::out_of_range.
  for (const std::string_view member : members) {
    const std::size_t at = text.find(member);
    EXPECT_NE(at, std::string::npos) << member;
    text.erase(at, member.size());
  }
  return text;
}

// The array form gives the values by position, in the order of the written keys. The ninth element
// is the secret id, and the last is the force-Spark flag, set to true so that it can be told apart
// from its default.
constexpr std::string_view kArray17 =
    R"(["room","T","D",[],[],false,"pem",[],null,false,false,false,false,false,false,false,true])";
// Stops right after the colon of the last key, so each use appends the flag's value and the
// closing brace.
constexpr std::string_view kArrayWritten =
    R"({"id":"room","title":"T","description":"D","participants":[],"nodes":[],)"
    R"("enableDevelopment":false,"enclaveRootCertificatePem":"pem","enclaveSpecifications":[],)"
    R"("dcrSecretIdBase64":null,"enableServersideWasmValidation":false,"enableTestDatasets":false,)"
    R"("enablePostWorker":false,"enableSqliteWorker":false,"enableSafePythonWorkerStacktrace":false,)"
    R"("enableAllowEmptyFilesInValidation":false,"enableAirlock":false,)"
    R"("enableForceSparkValidation":)";

// Runs the same cases for either version. The version argument must match the Configuration type,
// as it is used only to build the record name in the expected errors.
template <class Configuration>
void check_configuration(std::string_view version) {
  const std::string canonical = configuration();
  EXPECT_EQ(roundtrip<Configuration>(canonical), canonical);
  // Left out: the secret id (absent) and the force-Spark flag (false).
  EXPECT_EQ(
      roundtrip<Configuration>(without(
          canonical, {R"("dcrSecretIdBase64":null,)", R"(,"enableForceSparkValidation":false)"})),
      canonical);
  // A secret given as a string comes back as a string and is not turned into null, and a true flag
  // is not replaced by the default.
  EXPECT_EQ(roundtrip<Configuration>(configuration(R"("")", "true")),
            configuration(R"("")", "true"));
  // Unknown keys are skipped along with whatever they hold, and "Title" counts as unknown because
  // names are case-sensitive. Dropping the first character of the canonical text removes its
  // brace, which the new head supplies.
  EXPECT_EQ(roundtrip<Configuration>(R"({"zzz":{"a":[1,2]},"Title":1,)" + canonical.substr(1)),
            canonical);
  EXPECT_EQ(roundtrip<Configuration>(kArray17), std::string(kArrayWritten) + "true}");
  // Cuts the six characters `,true]` and closes the array again, leaving 16 elements. Only the
  // final flag may be missing from an array, and it then reads as false; the 15-element case below
  // is an error.
  EXPECT_EQ(roundtrip<Configuration>(std::string(kArray17.substr(0, kArray17.size() - 6)) + "]"),
            std::string(kArrayWritten) + "false}");

  // Serves as the base for the case that offers "Title" instead of "title", which must still
  // report the field as missing.
  const std::string missing = without(canonical, {R"("title":"T",)"});
  // Several cases fix an order. With two fields missing, the one declared first is reported, so
  // title comes before enableTestDatasets. A wrong type is reported as soon as it is read, so
  // `{"enableAirlock":1}` never gets to the missing fields. A repeated key is an error even if its
  // value is null. The array message always says 17 elements, although 16 are accepted, and an
  // array of 8 fails for want of the secret id that an object may leave out.
  const struct {
    std::string text;
    std::string expected;
  } errors[] = {
      {without(canonical, {R"("enableAirlock":false,)"}), "missing field `enableAirlock`"},
      {without(canonical, {R"("title":"T",)", R"("enableTestDatasets":true,)"}),
       "missing field `title`"},
      {without(canonical, {R"("enableTestDatasets":true,)", R"("enableAirlock":false,)"}),
       "missing field `enableTestDatasets`"},
      {R"({"Title":"T",)" + missing.substr(1), "missing field `title`"},
      {configuration("null", "null"), "invalid type: null, expected a boolean"},
      {configuration("5"), "invalid type: integer `5`, expected a string"},
      {R"({"dcrSecretIdBase64":null,)" + canonical.substr(1),
       "duplicate field `dcrSecretIdBase64`"},
      {R"({"enableDevelopment":true,)" + canonical.substr(1),
       "duplicate field `enableDevelopment`"},
      {R"({"enableAirlock":1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"enableAirlock":"false"})", "invalid type: string \"false\", expected a boolean"},
      {R"({"nodes":{}})", "invalid type: map, expected a sequence"},
      {R"(["room","T","D",[],[],false,"pem",[]])",
       versioned("invalid length 8, expected struct DataScienceDataRoomConfiguration{V} with 17 "
                 "elements",
                 version)},
      {R"(["room","T","D",[],[],false,"pem",[],null,false,false,false,false,false,false])",
       versioned("invalid length 15, expected struct DataScienceDataRoomConfiguration{V} with 17 "
                 "elements",
                 version)},
      {std::string(kArray17.substr(0, kArray17.size() - 1)) + ",true]", "trailing characters"},
      {R"("x")",
       versioned("invalid type: string \"x\", expected struct DataScienceDataRoomConfiguration{V}",
                 version)},
  };
  for (const auto& c : errors) {
    // The input is attached to the expectation, as the table has no names by which to tell a
    // failing case.
    EXPECT_EQ(message(read_error<Configuration>(c.text)), c.expected) << c.text;
  }
}

TEST(DataScienceV9Documents, Configuration) {
  // The suffix has to go with the type on the same line; a mismatch would fail the cases that name
  // the record.
  check_configuration<v9::DataScienceDataRoomConfigurationV9>("V9");
  check_configuration<v13::DataScienceDataRoomConfigurationV13>("V13");
}

std::string commit(std::string_view kind_body = "") {
  // The enclaveDataRoomId is not hex and the analyst is listed twice. Reading must accept both and
  // writing must return them, so neither decoding nor removal of duplicates happens at this level.
  return std::string(R"({"id":"c1","name":"first","enclaveDataRoomId":"not hex",)") +
         R"("historyPin":"00","kind":{"addComputation":{"node":)" + std::string(kNode) +
         R"(,"analysts":["u@x","u@x"],"enclaveSpecifications":[])" + std::string(kind_body) + "}}}";
}

template <class Commit>
void check_commit(std::string_view version) {
  const std::string canonical = commit();
  EXPECT_EQ(roundtrip<Commit>(canonical), canonical);
  // Gives the keys in another order, with an unknown key at each of two levels. The output still
  // has the canonical order, so it follows the record and not the input.
  EXPECT_EQ(roundtrip<Commit>(
                R"({"kind":{"addComputation":{"enclaveSpecifications":[],"extra":{},)"
                R"("analysts":["u@x","u@x"],"node":)" +
                std::string(kNode) +
                R"(}},"historyPin":"00","note":1,"enclaveDataRoomId":"not hex","name":"first",)"
                R"("id":"c1"})"),
            canonical);
  // Arrays work at both levels: five elements for the commit and three for the added computation.
  // The kind between them stays an object with one key, because it selects a variant.
  EXPECT_EQ(roundtrip<Commit>(R"(["c1","first","not hex","00",{"addComputation":[)" +
                              std::string(kNode) + R"(,["u@x","u@x"],[]]}])"),
            canonical);

  // The inner record is called AddComputationCommitV9 for both versions, so those messages carry
  // no placeholder. Some inputs also lack historyPin, yet report the fault in kind, since missing
  // fields are looked for only once the object ends. The case with "other" drops the last two
  // braces of a commit to add a second key beside addComputation; a variant object may hold only
  // one.
  const struct {
    std::string text;
    std::string expected;
  } errors[] = {
      {R"(["c1","first","not hex","00"])",
       versioned("invalid length 4, expected struct DataScienceCommit{V} with 5 elements",
                 version)},
      {"5", versioned("invalid type: integer `5`, expected struct DataScienceCommit{V}", version)},
      {R"({"id":"c1","name":"n","enclaveDataRoomId":"","kind":{"addComputation":[]}})",
       "invalid length 0, expected struct AddComputationCommitV9 with 3 elements"},
      {R"({"id":"c1","name":"n","enclaveDataRoomId":"","kind":{"addComputation":"x"}})",
       "invalid type: string \"x\", expected struct AddComputationCommitV9"},
      {R"({"id":"c1","name":"n","enclaveDataRoomId":"","kind":{"addComputation":{}}})",
       "missing field `node`"},
      {R"({"id":"c1","name":"n","enclaveDataRoomId":"","historyPin":"","kind":"addComputation"})",
       "invalid type: unit variant, expected newtype variant"},
      {R"({"id":"c1","name":"n","enclaveDataRoomId":"","historyPin":"","kind":{"add":{}}})",
       "unknown variant `add`, expected `addComputation`"},
      {R"({"id":"c1","kind":"addComputations"})",
       "unknown variant `addComputations`, expected `addComputation`"},
      {commit().substr(0, commit().size() - 2) + R"(,"other":{}}})", "expected value"},
      {R"({"id":"c1","name":"n","enclaveDataRoomId":"","kind":{"addComputation":[)" +
           std::string(kNode) + R"(,[],[]]}})",
       "missing field `historyPin`"},
      {R"({"id":"c1","id":"c1"})", "duplicate field `id`"},
      {R"({"id":"c1","name":"n","enclaveDataRoomId":"","historyPin":null})",
       "invalid type: null, expected a string"},
  };
  // Only the wording is compared; the position is stripped by message.
  for (const auto& c : errors) EXPECT_EQ(message(read_error<Commit>(c.text)), c.expected) << c.text;
}

TEST(DataScienceV9Documents, Commit) {
  // Both calls use the same texts, so any difference between the versions other than the commit's
  // name would fail here.
  check_commit<v9::DataScienceCommitV9>("V9");
  check_commit<v13::DataScienceCommitV13>("V13");
}

template <class Room>
void check_room(std::string_view version) {
  // One configuration text goes into the static room and both interactive ones, so the cases below
  // vary only what surrounds it.
  const std::string config = configuration();
  const std::string static_room = R"({"static":)" + config + "}";
  const std::string interactive = R"({"interactive":{"initialConfiguration":)" + config +
                                  R"(,"commits":[)" + commit() +
                                  R"(],"enableAutomergeFeature":true}})";
  // The expected result for two different inputs below: one with extra spaces, an unknown key and
  // reordered members, the other an array.
  const std::string empty = R"({"interactive":{"initialConfiguration":)" + config +
                            R"(,"commits":[],"enableAutomergeFeature":false}})";
  EXPECT_EQ(roundtrip<Room>(static_room), static_room);
  EXPECT_EQ(roundtrip<Room>(interactive), interactive);
  EXPECT_EQ(
      roundtrip<Room>(" { \"interactive\" : { \"x\" : {\"y\":[]} , \"enableAutomergeFeature\" "
                      ": false , \"commits\" : [ ] , \"initialConfiguration\" : " +
                      config + " } } "),
      empty);
  // The positions are initial configuration, commits and automerge flag; all three are needed, as
  // the two-element case below shows.
  EXPECT_EQ(roundtrip<Room>(R"({"interactive":[)" + config + R"(,[],false]})"), empty);

  // Built once because two error cases need it, and it is the only record name in this table that
  // depends on the version.
  const std::string interactive_name = versioned("InteractiveDataScienceDataRoom{V}", version);
  // A room is an object with exactly one key, static or interactive. A bare name lacks its
  // content, and an empty object, null, an array or a second key gives "expected value". Unlike
  // the force-Spark flag, enableAutomergeFeature has no default: leaving it out or giving null is
  // an error. With both the initial configuration and the commits missing, the former is reported.
  const struct {
    std::string text;
    std::string expected;
  } errors[] = {
      {R"("static")", "invalid type: unit variant, expected newtype variant"},
      {R"("interactive")", "invalid type: unit variant, expected newtype variant"},
      {R"("Static")", "unknown variant `Static`, expected `static` or `interactive`"},
      {R"({"Interactive":{}})",
       "unknown variant `Interactive`, expected `static` or `interactive`"},
      {"{}", "expected value"},
      {"null", "expected value"},
      {"[]", "expected value"},
      {R"({"static":)" + config + R"(,"interactive":{}})", "expected value"},
      {R"({"static":)" + config, "EOF while parsing an object"},
      {"", "EOF while parsing a value"},
      {R"({"interactive":{"initialConfiguration":)" + config + R"(,"commits":[]}})",
       "missing field `enableAutomergeFeature`"},
      {R"({"interactive":{"enableAutomergeFeature":true}})",
       "missing field `initialConfiguration`"},
      {R"({"interactive":{"initialConfiguration":)" + config + "}}", "missing field `commits`"},
      {R"({"interactive":{"commits":[],"commits":[]}})", "duplicate field `commits`"},
      {R"({"interactive":{"enableAutomergeFeature":"true"}})",
       "invalid type: string \"true\", expected a boolean"},
      {R"({"interactive":{"enableAutomergeFeature":null}})",
       "invalid type: null, expected a boolean"},
      {R"({"interactive":{"commits":null}})", "invalid type: null, expected a sequence"},
      {R"({"interactive":{"commits":)" + commit() + "}}", "invalid type: map, expected a sequence"},
      {R"({"interactive":[)" + config + ",[]]}",
       "invalid length 2, expected struct " + interactive_name + " with 3 elements"},
      {R"({"interactive":[)" + config + ",[],false,1]}", "trailing characters"},
      {R"({"interactive":5})", "invalid type: integer `5`, expected struct " + interactive_name},
  };
  // The type parameter selects the version's reader, while the texts are the same for both.
  for (const auto& c : errors) EXPECT_EQ(message(read_error<Room>(c.text)), c.expected) << c.text;
}

TEST(DataScienceV9Documents, Room) {
  // The suffix completes the name of the interactive record, so it must belong to the room type
  // beside it.
  check_room<v9::DataScienceDataRoomV9>("V9");
  check_room<v13::DataScienceDataRoomV13>("V13");
}

}  // namespace
