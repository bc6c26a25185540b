// The V9 node model (rooms v9 to v13): canonical written form of every kind,
// the accepted input forms, and the reader errors.

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json_test_util.hpp"
#include "tzr/data_science/node_models/v9_to_v13/model.hpp"

namespace {

namespace v9 = tzr::data_science::v9::shared;
namespace json = tzr::json;
using json_test::read_error;
using json_test::roundtrip;

// Both members are views and own nothing, so a table of these may refer only to literals or to
// strings that outlive it. Tests that build their inputs on the spot use a local struct with
// std::string instead.
struct Case {
  std::string_view text;
  std::string_view expected;
};

// Removes the position so that the tables need only the wording. Text without " at line ", such as
// the "ok" that read_error gives when reading succeeds, passes through unchanged.
std::string message(std::string text) { return text.substr(0, text.find(" at line ")); }

// One node of every kind, in canonical form.
constexpr std::string_view kNodes =
    R"([{"id":"raw","name":"Raw","kind":{"leaf":{"isRequired":true,"kind":{"raw":{}}}}},)"
    R"({"id":"tab","name":"Table","kind":{"leaf":{"isRequired":false,"kind":{"table":{"columns":[)"
    R"({"name":"c","dataFormat":{"isNullable":false,"dataType":"integer"},)"
    R"("validation":{"formatType":"INTEGER","allowNull":false}}],)"
    R"("validationNode":{"staticContentSpecificationId":"st","pythonSpecificationId":"py",)"
    R"("validation":{},"dropInvalidRows":true}}}}}},)"
    R"({"id":"q","name":"Q","kind":{"computation":{"kind":{"sql":{"specificationId":"sq",)"
    R"("statement":"SELECT 1","privacyFilter":null,"dependencies":[{"tableName":"t","nodeId":"tab"}]}}}}},)"
    R"({"id":"l","name":"L","kind":{"computation":{"kind":{"sqlite":{)"
    R"("staticContentSpecificationId":"st","sqliteSpecificationId":"sl","statement":"S",)"
    R"("dependencies":[],"enableLogsOnError":true,"enableLogsOnSuccess":false}}}}},)"
    R"({"id":"s","name":"S","kind":{"computation":{"kind":{"scripting":{)"
    R"("staticContentSpecificationId":"st","scriptingSpecificationId":"py",)"
    R"("scriptingLanguage":{"python":{"customVirtualEnvironmentId":"env"}},"output":"/output",)"
    R"("mainScript":{"name":"main.py","content":"print(1)\n"},"additionalScripts":[],)"
    R"("dependencies":["raw","tab"],"enableLogsOnError":true,"enableLogsOnSuccess":true,)"
    R"("minimumContainerMemorySize":0,"extraChunkCacheSizeToAvailableMemoryRatio":1.0}}}}},)"
    R"({"id":"r","name":"R","kind":{"computation":{"kind":{"scripting":{)"
    R"("staticContentSpecificationId":"st","scriptingSpecificationId":"rs",)"
    R"("scriptingLanguage":"r","output":"/output","mainScript":{"name":"m.R","content":""},)"
    R"("additionalScripts":[{"name":"a.R","content":"x"}],"dependencies":[],)"
    R"("enableLogsOnError":false,"enableLogsOnSuccess":false}}}}},)"
    R"({"id":"y","name":"Y","kind":{"computation":{"kind":{"syntheticData":{)"
    R"("staticContentSpecificationId":"st","synthSpecificationId":"sy","columns":[],)"
    R"("dependency":"tab","outputOriginalDataStatistics":false,"epsilon":0.5,)"
    R"("enableLogsOnError":true,"enableLogsOnSuccess":true}}}}},)"
    R"({"id":"k","name":"K","kind":{"computation":{"kind":{"s3Sink":{"specificationId":"s3",)"
    R"("endpoint":"e","region":"r","credentialsDependencyId":"raw","uploadDependencyId":"q",)"
    R"("s3Provider":"Aws"}}}}},)"
    R"({"id":"m","name":"M","kind":{"computation":{"kind":{"match":{)"
    R"("staticContentSpecificationId":"st","specificationId":"py","output":"/output",)"
    R"("dependencies":["raw","tab"],"config":"{}","enableLogsOnError":true,)"
    R"("enableLogsOnSuccess":false}}}}},)"
    R"({"id":"p","name":"P","kind":{"computation":{"kind":{"post":{"specificationId":"po",)"
    R"("dependency":"q","useMockBackend":false}}}}},)"
    R"({"id":"v","name":"V","kind":{"computation":{"kind":{"preview":{"dependency":"q",)"
    R"("quotaBytes":18446744073709551615}}}}},)"
    R"({"id":"i","name":"I","kind":{"computation":{"kind":{"importConnector":{)"
    R"("kind":{"gcs":{"objectKey":null,"bucket":"b"}},"credentialsDependency":"raw",)"
    R"("specificationId":"dm"}}}}},)"
    R"({"id":"x","name":"X","kind":{"computation":{"kind":{"exportConnector":{)"
    R"("kind":{"azure":[]},"credentialsDependency":{"user":"raw"},"specificationId":"dm",)"
    R"("dependency":{"name":"q","exportType":{"zipAllFiles":[]}}}}}}},)"
    R"({"id":"x2","name":"X2","kind":{"computation":{"kind":{"exportConnector":{)"
    R"("kind":{"aws":{"objectKey":"o","bucket":"b","region":"eu-west-1"}},)"
    R"("credentialsDependency":"dadadorDsp","specificationId":"dm",)"
    R"("dependency":{"name":"q","exportType":{"raw":[]}}}}}}},)"
    R"({"id":"d","name":"D","kind":{"computation":{"kind":{"datasetSink":{"input":{)"
    R"("dependency":"q","datasetName":"ds","inputDataType":{"raw":[]}},)"
    R"("encryptionKeyDependency":{"dependency":"raw","isKeyHexEncoded":false},)"
    R"("specificationId":"sk","datasetImportId":null}}}}},)"
    R"({"id":"env","name":"Env","kind":{"computation":{"kind":{"environment":{"kind":{"python":{)"
    R"("staticContentSpecificationId":"st","scriptingSpecificationId":"py",)"
    R"("requirementsTxtContent":"pandas==2.0\n","minimumContainerMemorySize":512,)"
    R"("extraChunkCacheSizeToAvailableMemoryRatio":0.25}}}}}}}])";

// The list also fixes how empty values are written. An absent container memory size or ratio stays
// out of the output, as in node r, while privacyFilter, objectKey and datasetImportId are written
// as null. The raw leaf is written as {}, but the raw export type as []. A new kind needs a node
// in the list and a higher count below.
TEST(DataScienceV9Model, EveryKindWritesBackUnchanged) {
  const auto nodes = json::from_text<std::vector<v9::NodeV9>>(kNodes);
  // Stops the test on a wrong count, before the comparison prints the whole list.
  ASSERT_EQ(nodes.size(), 16U);
  // An exact text comparison, so key order, spacing and number form all count. The preview quota
  // is the largest 64-bit unsigned value, which would not survive a detour through a double.
  EXPECT_EQ(json::to_string(nodes), kNodes);
  // Views the same characters as bytes without copying them; the constant outlives the span.
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(kNodes.data()),
                                            kNodes.size());
  // Compares the nodes rather than their text: reading from bytes must give the same values as
  // reading from text.
  EXPECT_EQ(json::from_bytes<std::vector<v9::NodeV9>>(bytes), nodes);
  // Blanks in the input are not kept, and an empty list is valid.
  EXPECT_EQ(roundtrip<std::vector<v9::NodeV9>>(" [ ] "), "[]");
}

TEST(DataScienceV9Model, BytesMustHoldUtf8WhereTheyAreKept) {
  // Returns either the rewritten node or the error's wording, so accepted and rejected inputs can
  // be checked in the same way.
  const auto read = [](std::string_view text) {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                              text.size());
    try {
      return json::to_string(json::from_bytes<v9::NodeV9>(bytes));
    } catch (const json::Error& e) {
      return message(e.display());
    }
  };
  // Completes a node object after its name, so each case needs to write only the part that holds
  // the bytes in question. It uses the array form of the leaf, which the output turns into an
  // object.
  const std::string tail = R"(,"kind":{"leaf":[true,{"raw":[]}]}})";
  // The two UTF-8 bytes of one accented letter. They must come back as the same two bytes and not
  // as an escape sequence.
  const std::string e_acute = "\xc3\xa9";
  EXPECT_EQ(read("{\"id\":\"" + e_acute + "\",\"name\":\"N\"" + tail),
            "{\"id\":\"" + e_acute +
                R"(","name":"N","kind":{"leaf":{"isRequired":true,"kind":{"raw":{}}}}})");
  // The byte 0xff cannot occur in UTF-8. Here it is in the id, which the node keeps, so reading
  // fails; in the next case the same byte is in an unknown member and does no harm.
  EXPECT_EQ(read("{\"id\":\"\xff\",\"name\":\"N\"" + tail), "invalid unicode code point");
  // Skipped strings are checked for their syntax alone.
  EXPECT_EQ(read("{\"id\":\"a\",\"x\":\"\xff\",\"name\":\"N\"" + tail),
            R"({"id":"a","name":"N","kind":{"leaf":{"isRequired":true,"kind":{"raw":{}}}}})");
}

// Ends with a comma, as the scripting language follows directly after it.
constexpr std::string_view kScriptHead =
    R"({"staticContentSpecificationId":"st","scriptingSpecificationId":"py",)";
// Has neither a closing brace nor a trailing comma, so that script can append further members
// before closing the object. The deep nesting test looks for the text `"dependencies":[]` in it.
constexpr std::string_view kScriptTail =
    R"("output":"o","mainScript":{"name":"m","content":"c"},"additionalScripts":[],)"
    R"("dependencies":[],"enableLogsOnError":false,"enableLogsOnSuccess":true)";

// Both arguments are raw JSON. The language needs its own quotes when it is a string, and extra
// must start with a comma: `,"minimumContainerMemorySize":7` ends up right after
// enableLogsOnSuccess. Those optional members come last in the written form too, so the result can
// also serve as expected output.
std::string script(std::string_view language, std::string_view extra = "") {
  std::string text(kScriptHead);
  text += R"("scriptingLanguage":)";
  text += language;
  text += ",";
  text += kScriptTail;
  text += extra;
  text += "}";
  return text;
}

TEST(DataScienceV9Model, ScriptingForms) {
  // Several inputs below must all reduce to this text, which has neither of the optional members.
  const std::string r = script(R"("r")");
  // The written form always names customVirtualEnvironmentId, with null if none was given, so
  // `{"python":{}}` and `{"python":[null]}` both end up here.
  const std::string python_none = script(R"({"python":{"customVirtualEnvironmentId":null}})");
  // The table owns its strings because script returns temporaries. It shows that a variant without
  // content may be written as "r" or as {"r":null}, that null for an optional member equals
  // leaving it out, and that a whole-number ratio gains a decimal part, 1 becoming 1.0. The array
  // form needs all eleven elements, with null standing for an absent option.
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {script(R"({"r":null})"), r},
      {script(R"( "r" )"), r},
      {script(R"({"python":{}})"), python_none},
      {script(R"({"python":[null]})"), python_none},
      {script(R"({"python":{"customVirtualEnvironmentId":""}})"),
       script(R"({"python":{"customVirtualEnvironmentId":""}})")},
      {script(
           R"("r")",
           R"(,"minimumContainerMemorySize":null,"extraChunkCacheSizeToAvailableMemoryRatio":null)"),
       r},
      {script(R"("r")", R"(,"extraChunkCacheSizeToAvailableMemoryRatio":1)"),
       script(R"("r")", R"(,"extraChunkCacheSizeToAvailableMemoryRatio":1.0)")},
      {script(
           R"("r")",
           R"(,"extraChunkCacheSizeToAvailableMemoryRatio":2,"minimumContainerMemorySize":18446744073709551615)"),
       script(
           R"("r")",
           R"(,"minimumContainerMemorySize":18446744073709551615,"extraChunkCacheSizeToAvailableMemoryRatio":2.0)")},
      {R"(["st","py","r","o",["m","c"],[],[],false,true,null,null])", r},
      {R"(["st","py","r","o",["m","c"],[],[],false,true,7,0.1])",
       script(
           R"("r")",
           R"(,"minimumContainerMemorySize":7,"extraChunkCacheSizeToAvailableMemoryRatio":0.1)")},
  };
  // Any accepted form must lead to one canonical text, which is what makes the output usable for
  // comparison.
  for (const auto& c : cases) {
    EXPECT_EQ(roundtrip<v9::ScriptingComputationNodeV9>(c.text), c.expected) << c.text;
  }
}

TEST(DataScienceV9Model, RatiosInShortestSinglePrecisionForm) {
  // Ratios are held in single precision and written with the fewest digits that still identify the
  // value. So 0.3333333333333333 becomes 0.33333334, and the largest finite single, given with 17
  // digits, becomes 3.4028235e38. The table also fixes the notation: 0.000001 and 9999999.0 are
  // plain, while 1e-7 and 1e13 keep an exponent. Whole numbers in plain notation get ".0".
  const Case cases[] = {
      {"0", "0.0"},
      {"0.1", "0.1"},
      {"2", "2.0"},
      {"0.000001", "0.000001"},
      {"1e-7", "1e-7"},
      {"1.5e-7", "1.5e-7"},
      {"9999999", "9999999.0"},
      {"1e13", "1e13"},
      {"0.3333333333333333", "0.33333334"},
      {"3.4028234663852886e38", "3.4028235e38"},
  };
  for (const auto& c : cases) {
    // Places the number, unquoted, in a Python environment node, which has few required fields.
    // The memory size is left out, and the output is expected without it as well.
    const std::string text = std::string(R"({"staticContentSpecificationId":"a",)") +
                             R"("scriptingSpecificationId":"b","requirementsTxtContent":"",)" +
                             R"("extraChunkCacheSizeToAvailableMemoryRatio":)" +
                             std::string(c.text) + "}";
    const std::string expected = std::string(R"({"staticContentSpecificationId":"a",)") +
                                 R"("scriptingSpecificationId":"b","requirementsTxtContent":"",)" +
                                 R"("extraChunkCacheSizeToAvailableMemoryRatio":)" +
                                 std::string(c.expected) + "}";
    // Only the number may differ between input and output, so a failure points to the number's
    // formatting.
    EXPECT_EQ(roundtrip<v9::PythonEnvironmentComputationNode>(text), expected) << c.text;
  }
}

TEST(DataScienceV9Model, ConnectorAndEnvironmentForms) {
  // Besides the array form, the table covers objectKey: it may be left out of an object and is
  // then written as null, unlike the optional members of scripting nodes, which vanish. In the aws
  // case the keys are also put back in order, region last.
  const Case kinds[] = {
      {R"({"azure":[ ]})", R"({"azure":[]})"},
      {R"({"gcs":{"bucket":"b"}})", R"({"gcs":{"objectKey":null,"bucket":"b"}})"},
      {R"({"gcs":[null,"b"]})", R"({"gcs":{"objectKey":null,"bucket":"b"}})"},
      {R"({"gcs":{"bucket":"b","objectKey":""}})", R"({"gcs":{"objectKey":"","bucket":"b"}})"},
      {R"({"aws":{"region":"r","bucket":"b"}})",
       R"({"aws":{"objectKey":null,"bucket":"b","region":"r"}})"},
  };
  for (const auto& c : kinds) {
    // Import and export have separate types for the kind but accept and write the same forms, so
    // each case runs through both.
    EXPECT_EQ(roundtrip<v9::ImportConnectorKind>(c.text), c.expected) << c.text;
    EXPECT_EQ(roundtrip<v9::ExportConnectorKind>(c.text), c.expected) << c.text;
  }
  // The variant without content may be given as a bare name or with null, and is written as the
  // bare name. The user variant keeps its object.
  const Case credentials[] = {
      {R"("dadadorDsp")", R"("dadadorDsp")"},
      {R"({"dadadorDsp":null})", R"("dadadorDsp")"},
      {R"({"user":"n"})", R"({"user":"n"})"},
  };
  for (const auto& c : credentials) {
    EXPECT_EQ(roundtrip<v9::CredentialsDependencyV9>(c.text), c.expected) << c.text;
  }
  // An unknown key beside kind is skipped. The array inside has five elements, and its two nulls
  // mean that memory size and ratio are absent, so the output lacks them.
  EXPECT_EQ(roundtrip<v9::EnvironmentComputationNode>(
                R"({"comment":1,"kind":{"python":["st","py","numpy",null,null]}})"),
            R"({"kind":{"python":{"staticContentSpecificationId":"st",)"
            R"("scriptingSpecificationId":"py","requirementsTxtContent":"numpy"}}})");
  // For an import connector the credentials are a plain string, not the user object that an export
  // connector takes.
  EXPECT_EQ(roundtrip<v9::ImportConnectorNodeV9>(R"([{"azure":[]},"c","s"])"),
            R"({"kind":{"azure":[]},"credentialsDependency":"c","specificationId":"s"})");
}

TEST(DataScienceV9Model, NodeForms) {
  // The second case uses arrays for the node, the computation and the preview; the one-element
  // array around the preview is the computation record, whose only field is kind. The third
  // repeats an unknown key without an error, since only known keys are checked for duplicates, and
  // gives the raw leaf content that is dropped.
  const Case cases[] = {
      {R"({"kind":{"leaf":{"kind":{"raw":[]},"isRequired":true}},"name":"N","description":"x","id":"a"})",
       R"({"id":"a","name":"N","kind":{"leaf":{"isRequired":true,"kind":{"raw":{}}}}})"},
      {R"(["a","N",{"computation":[{"preview":["q",5]}]}])",
       R"({"id":"a","name":"N","kind":{"computation":{"kind":{"preview":{"dependency":"q","quotaBytes":5}}}}})"},
      {R"({"id":"a","x":1,"x":2,"name":"N","kind":{"leaf":[false,{"raw":{"q":1}}]}})",
       R"({"id":"a","name":"N","kind":{"leaf":{"isRequired":false,"kind":{"raw":{}}}}})"},
  };
  // The failing input is printed, as these cases have no names.
  for (const auto& c : cases) EXPECT_EQ(roundtrip<v9::NodeV9>(c.text), c.expected) << c.text;
}

TEST(DataScienceV9Model, NodeReaderErrors) {
  // The twelve names stand in the order in which the reader lists them, so adding or moving a kind
  // changes this text. Messages say "expected one of" for lists longer than two, and join two
  // names with "or".
  constexpr std::string_view kKinds =
      "`sql`, `sqlite`, `scripting`, `syntheticData`, `s3Sink`, `match`, `post`, `preview`, "
      "`importConnector`, `exportConnector`, `datasetSink`, `environment`";
  // Kept in a named variable because Case stores only a view; a temporary built inside the table
  // would be gone before the loop reads it.
  const std::string unknown_kind =
      "unknown variant `python`, expected one of " + std::string(kKinds);
  // Names are case-sensitive, so "SQL" is refused although `sql` exists. This string must also
  // outlive the table.
  const std::string unknown_upper = "unknown variant `SQL`, expected one of " + std::string(kKinds);
  // A variant is an object with a single key. A bare name gives the unit variant error because
  // content is required, and both a second key and an empty object give "expected value". If id
  // and name are both missing, id is reported, being declared first. The same rules are checked
  // again one level down, for computation and environment.
  const Case cases[] = {
      {R"(["a","N"])", "invalid length 2, expected struct NodeV9 with 3 elements"},
      {R"(["a","N",{"leaf":[true,{"raw":[]}]},1])", "trailing characters"},
      {R"({"kind":{"leaf":[true,{"raw":[]}]}})", "missing field `id`"},
      {R"({"id":"a","id":"a","name":"N","kind":{"leaf":[true,{"raw":[]}]}})",
       "duplicate field `id`"},
      {"5", "invalid type: integer `5`, expected struct NodeV9"},
      {R"({"id":"a","name":"N","kind":"leaf"})",
       "invalid type: unit variant, expected newtype variant"},
      {R"({"id":"a","name":"N","kind":"computation"})",
       "invalid type: unit variant, expected newtype variant"},
      {R"({"id":"a","name":"N","kind":{"Leaf":{}}})",
       "unknown variant `Leaf`, expected `leaf` or `computation`"},
      {R"({"id":"a","name":"N","kind":{"leaf":[true,{"raw":[]}],"computation":{}}})",
       "expected value"},
      {R"({"id":"a","name":"N","kind":{}})", "expected value"},
      {R"({"id":"a","name":"N","kind":{"computation":[]}})",
       "invalid length 0, expected struct ComputationNodeV9 with 1 element"},
      {R"({"id":"a","name":"N","kind":{"computation":{"kind":{"python":{}}}}})", unknown_kind},
      {R"({"id":"a","name":"N","kind":{"computation":{"kind":{"SQL":{}}}}})", unknown_upper},
      {R"({"id":"a","name":"N","kind":{"computation":{"kind":"sql"}}})",
       "invalid type: unit variant, expected newtype variant"},
      {R"({"id":"a","name":"N","kind":{"computation":{"kind":{"preview":["q",1],"sql":{}}}}})",
       "expected value"},
      {R"({"id":"a","name":"N","kind":{"computation":{"kind":{"environment":{"kind":"python"}}}}})",
       "invalid type: unit variant, expected newtype variant"},
      {R"({"id":"a","name":"N","kind":{"computation":{"kind":{"environment":{"kind":{"conda":{}}}}}}})",
       "unknown variant `conda`, expected `python`"},
      {R"({"id":"a","name":"N","kind":{"computation":{"kind":{"environment":[]}}}})",
       "invalid length 0, expected struct EnvironmentComputationNode with 1 element"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(message(read_error<v9::NodeV9>(c.text)), c.expected) << c.text;
  // A list of nodes has no null form; an absent list is not treated as an empty one.
  EXPECT_EQ(message(read_error<std::vector<v9::NodeV9>>("null")),
            "invalid type: null, expected a sequence");
}

TEST(DataScienceV9Model, ScriptingReaderErrors) {
  // The inputs own their text because script builds them on the spot, while the expected messages
  // are literals and can be views.
  const struct {
    std::string text;
    std::string_view expected;
  } cases[] = {
      {R"(["st","py","r","o",["m","c"],[],[],false,true])",
       "invalid length 9, expected struct ScriptingComputationNodeV9 with 11 elements"},
      {R"(["st","py","r","o",["m","c"],[],[],false,true,null,null,null])", "trailing characters"},
      {R"("s")", "invalid type: string \"s\", expected struct ScriptingComputationNodeV9"},
      {script(R"("python")"), "invalid type: unit variant, expected newtype variant"},
      {script(R"({"python":null})"), "invalid type: null, expected struct PythonOptions"},
      {script(R"({"python":[]})"),
       "invalid length 0, expected struct PythonOptions with 1 element"},
      {script(R"({"python":"x"})"), "invalid type: string \"x\", expected struct PythonOptions"},
      {script(R"({"r":{}})"), "invalid type: map, expected unit"},
      {script(R"({"r":1})"), "invalid type: integer `1`, expected unit"},
      {script(R"("R")"), "unknown variant `R`, expected `python` or `r`"},
      {script(R"({"r":null,"python":{}})"), "expected value"},
      {script(R"(["r"])"), "expected value"},
      {script(R"("r")", R"(,"minimumContainerMemorySize":-1)"),
       "invalid value: integer `-1`, expected u64"},
      {script(R"("r")", R"(,"minimumContainerMemorySize":1.5)"),
       "invalid type: floating point `1.5`, expected u64"},
      {script(R"("r")", R"(,"minimumContainerMemorySize":1e3)"),
       "invalid type: floating point `1000.0`, expected u64"},
      {script(R"("r")", R"(,"minimumContainerMemorySize":"1024")"),
       "invalid type: string \"1024\", expected u64"},
      {script(R"("r")", R"(,"minimumContainerMemorySize":null,"minimumContainerMemorySize":null)"),
       "duplicate field `minimumContainerMemorySize`"},
      // A ratio beyond single precision could not be written back as a number.
      {script(R"("r")", R"(,"extraChunkCacheSizeToAvailableMemoryRatio":1e39)"),
       "invalid value: floating point `1000000000000000000000000000000000000000.0`, expected f32"},
      {script(R"("r")", R"(,"extraChunkCacheSizeToAvailableMemoryRatio":"1")"),
       "invalid type: string \"1\", expected f32"},
  };
  // These inputs target the scripting record directly, without a node around it, so no outer
  // record can affect the message.
  for (const auto& c : cases) {
    EXPECT_EQ(message(read_error<v9::ScriptingComputationNodeV9>(c.text)), c.expected) << c.text;
  }
}

TEST(DataScienceV9Model, ConnectorReaderErrors) {
  // The azure variant takes an empty array as its content, so it is the one whose bare name asks
  // for a tuple variant and whose extra element gives "trailing characters". In an array the
  // object key must be present, if only as null: ["b"] is too short, although an object may leave
  // objectKey out.
  const Case kinds[] = {
      {R"("aws")", "invalid type: unit variant, expected newtype variant"},
      {R"("gcs")", "invalid type: unit variant, expected newtype variant"},
      {R"("azure")", "invalid type: unit variant, expected tuple variant"},
      {R"({"azure":[1]})", "trailing characters"},
      {R"({"s3":{}})", "unknown variant `s3`, expected one of `aws`, `azure`, `gcs`"},
      {R"("Azure")", "unknown variant `Azure`, expected one of `aws`, `azure`, `gcs`"},
      {R"({"aws":[null,"b","r"],"gcs":["b"]})", "expected value"},
      {R"({})", "expected value"},
      {"true", "expected value"},
      {R"({"gcs":["b"]})", "invalid length 1, expected struct GcsConfig with 2 elements"},
      {R"({"gcs":[null,"b","c"]})", "trailing characters"},
      {R"({"gcs":5})", "invalid type: integer `5`, expected struct GcsConfig"},
      {R"({"gcs":{"objectKey":"k"}})", "missing field `bucket`"},
      {R"({"gcs":{"bucket":"b","bucket":"b"}})", "duplicate field `bucket`"},
  };
  for (const auto& c : kinds) {
    EXPECT_EQ(message(read_error<v9::ImportConnectorKind>(c.text)), c.expected) << c.text;
  }
  // The first column is the content given to azure, the second how the error describes it. An
  // empty object is refused, although the raw leaf accepts both {} and [].
  const Case azure[] = {
      {"null", "null"},
      {"{}", "map"},
      {R"("x")", "string \"x\""},
  };
  for (const auto& c : azure) {
    // Wraps the content once for both checks, since the import and export kinds differ only in the
    // type name that their error gives.
    const std::string text = R"({"azure":)" + std::string(c.text) + "}";
    EXPECT_EQ(message(read_error<v9::ImportConnectorKind>(text)),
              "invalid type: " + std::string(c.expected) +
                  ", expected tuple variant ImportConnectorKind::Azure");
    EXPECT_EQ(message(read_error<v9::ExportConnectorKind>(text)),
              "invalid type: " + std::string(c.expected) +
                  ", expected tuple variant ExportConnectorKind::Azure");
  }
  // A plain node id such as "n1", the V6 way to give export credentials, is read as a variant name
  // and refused. The upgrade has to turn it into {"user":"n1"} first.
  const Case credentials[] = {
      {R"("user")", "invalid type: unit variant, expected newtype variant"},
      {R"("n1")", "unknown variant `n1`, expected `user` or `dadadorDsp`"},
      {R"({"user":5})", "invalid type: integer `5`, expected a string"},
      {R"({"dadadorDsp":{}})", "invalid type: map, expected unit"},
      {R"({"user":"a","dadadorDsp":null})", "expected value"},
  };
  for (const auto& c : credentials) {
    EXPECT_EQ(message(read_error<v9::CredentialsDependencyV9>(c.text)), c.expected) << c.text;
  }
  // The first case shows the same refusal when the credentials sit inside an export connector. The
  // last lacks both credentials and dependency and reports the credentials, which are declared
  // first.
  const Case nodes[] = {
      {R"({"kind":{"azure":[]},"credentialsDependency":"node","specificationId":"s",)"
       R"("dependency":["q",{"raw":[]}]})",
       "unknown variant `node`, expected `user` or `dadadorDsp`"},
      {"[]", "invalid length 0, expected struct ExportConnectorNodeV9 with 4 elements"},
      {R"({"kind":{"azure":[]},"specificationId":"s"})", "missing field `credentialsDependency`"},
  };
  for (const auto& c : nodes) {
    EXPECT_EQ(message(read_error<v9::ExportConnectorNodeV9>(c.text)), c.expected) << c.text;
  }
  // The reverse of the export rule: here the user object is refused and a string is required. Code
  // that treats both connectors alike would break one of them.
  EXPECT_EQ(
      message(read_error<v9::ImportConnectorNodeV9>(
          R"({"kind":{"azure":[]},"credentialsDependency":{"user":"c"},"specificationId":"s"})")),
      "invalid type: map, expected a string");
  EXPECT_EQ(message(read_error<v9::ImportConnectorNodeV9>(R"("x")")),
            "invalid type: string \"x\", expected struct ImportConnectorNodeV9");
  // The array form has no optional tail here, so one element of three is an error that names the
  // full count.
  EXPECT_EQ(message(read_error<v9::ImportConnectorNodeV9>(R"([{"azure":[]}])")),
            "invalid length 1, expected struct ImportConnectorNodeV9 with 3 elements");
}

TEST(DataScienceV9Model, EnvironmentReaderErrors) {
  // An object may omit memory size and ratio, but an array must have all five elements, so three
  // are too few. Missing fields again follow declaration order: the static content id is reported
  // before the requirements text. In the last case -5 is in the fourth position, the memory size,
  // which takes no negative numbers.
  const Case cases[] = {
      {R"({"staticContentSpecificationId":"st","scriptingSpecificationId":"py"})",
       "missing field `requirementsTxtContent`"},
      {R"({"scriptingSpecificationId":"py"})", "missing field `staticContentSpecificationId`"},
      {R"(["st","py","numpy"])",
       "invalid length 3, expected struct PythonEnvironmentComputationNode with 5 elements"},
      {"false", "invalid type: boolean `false`, expected struct PythonEnvironmentComputationNode"},
      {R"(["st","py","numpy",-5,null])", "invalid value: integer `-5`, expected u64"},
  };
  for (const auto& c : cases) {
    // Reads the Python environment record alone; its place inside a node is covered by the node
    // error cases above.
    EXPECT_EQ(message(read_error<v9::PythonEnvironmentComputationNode>(c.text)), c.expected)
        << c.text;
  }
}

TEST(DataScienceV9Model, DeepNestingNeverExhaustsTheStack) {
  // Skipped values do not count against the nesting limit; read ones fail at
  // the first wrong type.
  std::string deep(200000, '[');
  // Closes every bracket, so the value is well-formed JSON and can be refused only for its depth
  // or its type.
  deep += std::string(200000, ']');
  // Puts the deep value under an unknown key between known ones. The reader must get past all
  // 200000 levels and still find kind after it; one nested call per bracket would risk running out
  // of stack.
  const std::string skipped =
      R"({"id":"a","name":"N","x":)" + deep + R"(,"kind":{"leaf":[true,{"raw":[]}]}})";
  // Here "ok" means that the text was read without an error.
  EXPECT_EQ(read_error<v9::NodeV9>(skipped), "ok");
  // Swaps the empty dependency list for the deep value. The number 17 is the length of
  // `"dependencies":[]` and has to change with that text. The position comes from a second,
  // identical call to script.
  const std::string listed = script(R"("r")").replace(script(R"("r")").find(R"("dependencies":[])"),
                                                      17, R"("dependencies":)" + deep);
  // The outermost bracket is a valid list, but the second one stands where a string belongs, so
  // reading stops at that point and never goes deeper.
  EXPECT_EQ(message(read_error<v9::ScriptingComputationNodeV9>(listed)),
            "invalid type: sequence, expected a string");
}

}  // namespace
