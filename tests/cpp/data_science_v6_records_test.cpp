// The connector, dataset sink and preview records that the V6 and V9 node
// models share: their canonical written form, both accepted input forms and
// the reader errors they give.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "json_test_util.hpp"
#include "tzr/data_science/node_models/v6_to_v8/connectors.hpp"
#include "tzr/data_science/node_models/v6_to_v8/dataset_sink.hpp"

namespace {

namespace v6 = tzr::data_science::v6::shared;
using json_test::read_error;
using json_test::roundtrip;

// One table row: the JSON text to read and the exact string it must give. In the canonical tests
// that string is the rewritten JSON, in the error tests the message without its position. Both
// members are views of string literals, which live for the whole program.
struct Case {
  std::string_view text;
  std::string_view expected;
};

// Already canonical, with its keys in the order the writer uses and no spaces, so the same text
// serves as input and as expected output.
constexpr std::string_view kExport =
    R"({"kind":{"aws":{"objectKey":"k","bucket":"b","region":"r"}},"credentialsDependency":"c",)"
    R"("specificationId":"s","dependency":{"name":"n","exportType":{"zipSingleFile":"f.csv"}}})";

// Each input is read into its record and written again, and the output is compared byte for byte,
// so key order, spacing and explicit nulls are all part of the contract.
TEST(DataScienceConnectorRecords, WrittenCanonically) {
  // A missing objectKey and an explicit null both come out as null, while an empty string stays an
  // empty string. The unknown key "comment" is skipped together with its nested value. In array
  // form the position decides the field, so [null,"b","r"] sets objectKey, bucket and region in
  // that order.
  const Case aws[] = {
      {R"({"bucket":"b","region":"r"})", R"({"objectKey":null,"bucket":"b","region":"r"})"},
      {R"({"region":"r","comment":{"x":[1]},"objectKey":null,"bucket":"b"})",
       R"({"objectKey":null,"bucket":"b","region":"r"})"},
      {R"({"objectKey":"","bucket":"","region":""})",
       R"({"objectKey":"","bucket":"","region":""})"},
      {R"([null,"b","r"])", R"({"objectKey":null,"bucket":"b","region":"r"})"},
      {R"(["k","b","r"])", R"({"objectKey":"k","bucket":"b","region":"r"})"},
  };
  // The input is streamed into the failure message because the line number alone would not tell
  // which row failed.
  for (const auto& c : aws) EXPECT_EQ(roundtrip<v6::AwsConfig>(c.text), c.expected) << c.text;

  // The raw and zipAllFiles variants carry an empty array and zipSingleFile carries a string. The
  // last row mixes the forms: the outer record is positional while the variant inside it is still
  // an object with one key.
  const Case dependency[] = {
      {R"({"exportType":{"raw":[ ]},"name":"n"})", R"({"name":"n","exportType":{"raw":[]}})"},
      {R"({"name":"n","exportType":{"zipSingleFile":""}})",
       R"({"name":"n","exportType":{"zipSingleFile":""}})"},
      {R"(["n",{ "zipAllFiles" : [] }])", R"({"name":"n","exportType":{"zipAllFiles":[]}})"},
  };
  for (const auto& c : dependency) {
    EXPECT_EQ(roundtrip<v6::ExportNodeDependency>(c.text), c.expected) << c.text;
  }

  EXPECT_EQ(roundtrip<v6::ExportConnectorNode>(kExport), kExport);
  // The four keys arrive in exactly the reverse of the written order and the nested objectKey is
  // missing, so both the reordering and the filled-in null must work below the top level.
  EXPECT_EQ(roundtrip<v6::ExportConnectorNode>(
                R"({"dependency":{"name":"n","exportType":{"raw":[]}},"specificationId":"s",)"
                R"("credentialsDependency":"c","kind":{"aws":{"bucket":"b","region":"r"}}})"),
            R"({"kind":{"aws":{"objectKey":null,"bucket":"b","region":"r"}},)"
            R"("credentialsDependency":"c","specificationId":"s",)"
            R"("dependency":{"name":"n","exportType":{"raw":[]}}})");
  // Both the node and the config inside its variant are positional here. The import node has three
  // fields, since it has no dependency of its own.
  EXPECT_EQ(roundtrip<v6::ImportConnectorNode>(R"([{"aws":[null,"b","r"]},"c","s"])"),
            R"({"kind":{"aws":{"objectKey":null,"bucket":"b","region":"r"}},)"
            R"("credentialsDependency":"c","specificationId":"s"})");
}

std::string message(std::string text) { return text.substr(0, text.find(" at line ")); }

TEST(DataScienceConnectorRecords, ReaderErrors) {
  // Leaving out objectKey is allowed only in object form. In ["b","r"] the values would land in
  // objectKey and bucket, so the reader runs out at length 2. The repeated objectKey is refused
  // although both values are null, so having seen a key must be tracked apart from its value. A
  // surplus element and a bare trailing comma give different messages.
  const Case aws[] = {
      {R"({"bucket":"b"})", "missing field `region`"},
      {R"({"objectKey":null,"objectKey":null,"bucket":"b","region":"r"})",
       "duplicate field `objectKey`"},
      {R"(["b","r"])", "invalid length 2, expected struct AwsConfig with 3 elements"},
      {R"([null,"b","r","x"])", "trailing characters"},
      {R"([null,"b","r",])", "trailing comma"},
      {"5", "invalid type: integer `5`, expected struct AwsConfig"},
      {R"({"bucket":1,"region":"r"})", "invalid type: integer `1`, expected a string"},
      {"", "EOF while parsing a value"},
  };
  for (const auto& c : aws)
    EXPECT_EQ(message(read_error<v6::AwsConfig>(c.text)), c.expected) << c.text;

  // A bare string is first looked up as a variant name and only then refused for its shape: "Raw"
  // is unknown, while "raw" is known but lacks its payload. The message then depends on the
  // variant, newtype for zipSingleFile and tuple for the other two. After one variant the object
  // must close, so a second key gives "expected value", as do an empty object and an array.
  const Case dependency[] = {
      {R"({"name":"n","name":"n","exportType":{"raw":[]}})", "duplicate field `name`"},
      {R"({"name":5,"exportType":{"raw":[]}})", "invalid type: integer `5`, expected a string"},
      {R"(["n"])", "invalid length 1, expected struct ExportNodeDependency with 2 elements"},
      {R"({"name":"n","exportType":"raw"})", "invalid type: unit variant, expected tuple variant"},
      {R"({"name":"n","exportType":"zipAllFiles"})",
       "invalid type: unit variant, expected tuple variant"},
      {R"({"name":"n","exportType":"zipSingleFile"})",
       "invalid type: unit variant, expected newtype variant"},
      {R"({"name":"n","exportType":"Raw"})",
       "unknown variant `Raw`, expected one of `raw`, `zipSingleFile`, `zipAllFiles`"},
      {R"({"name":"n","exportType":{"zip":[]}})",
       "unknown variant `zip`, expected one of `raw`, `zipSingleFile`, `zipAllFiles`"},
      {R"({"name":"n","exportType":{"raw":{}}})",
       "invalid type: map, expected tuple variant ExportType::Raw"},
      {R"({"name":"n","exportType":{"zipAllFiles":null}})",
       "invalid type: null, expected tuple variant ExportType::ZipAllFiles"},
      {R"({"name":"n","exportType":{"raw":[1]}})", "trailing characters"},
      {R"({"name":"n","exportType":{"zipSingleFile":1}})",
       "invalid type: integer `1`, expected a string"},
      {R"({"name":"n","exportType":{"raw":[],"zipAllFiles":[]}})", "expected value"},
      {R"({"name":"n","exportType":{}})", "expected value"},
      {R"({"name":"n","exportType":[]})", "expected value"},
      {R"({"name":"n","exportType":{"raw" []}})", "expected `:`"},
      {R"({"name":"n","exportType":{"raw":[])", "EOF while parsing an object"},
  };
  for (const auto& c : dependency) {
    EXPECT_EQ(message(read_error<v6::ExportNodeDependency>(c.text)), c.expected) << c.text;
  }

  // With a single variant the message names it directly, without "one of". A valid aws entry
  // followed by gcs fails on the extra key, not on the unknown name, because the second key is
  // never looked up as a variant.
  const Case kinds[] = {
      {R"({"gcs":{"bucket":"b"}})", "unknown variant `gcs`, expected `aws`"},
      {R"({"azure":[]})", "unknown variant `azure`, expected `aws`"},
      {R"("AWS")", "unknown variant `AWS`, expected `aws`"},
      {R"("aws")", "invalid type: unit variant, expected newtype variant"},
      {R"({"aws":{"bucket":"b","region":"r"},"gcs":{}})", "expected value"},
      {"null", "expected value"},
      {R"({"aws":{"bucket":"b","region":"r"})", "EOF while parsing an object"},
  };
  // Import and export kinds are separate types, and running one table through both holds them to
  // the same messages.
  for (const auto& c : kinds) {
    EXPECT_EQ(message(read_error<v6::ImportConnectorKind>(c.text)), c.expected) << c.text;
    EXPECT_EQ(message(read_error<v6::ExportConnectorKind>(c.text)), c.expected) << c.text;
  }

  // Both credentialsDependency and dependency are absent here. Only the first one in field order
  // is reported.
  EXPECT_EQ(message(read_error<v6::ExportConnectorNode>(
                R"({"kind":{"aws":{"bucket":"b","region":"r"}},"specificationId":"s"})")),
            "missing field `credentialsDependency`");
  EXPECT_EQ(message(read_error<v6::ExportConnectorNode>("[]")),
            "invalid length 0, expected struct ExportConnectorNode with 4 elements");
  EXPECT_EQ(message(read_error<v6::ImportConnectorNode>("true")),
            "invalid type: boolean `true`, expected struct ImportConnectorNode");
  // The two elements present are valid, so the length error comes from reaching the end of the
  // array where the third field should start.
  EXPECT_EQ(message(read_error<v6::ImportConnectorNode>(R"([{"aws":[null,"b","r"]},"c"])")),
            "invalid length 2, expected struct ImportConnectorNode with 3 elements");
}

// Canonical text with every field set. The file name "a" appears twice on purpose: the list must
// keep duplicates and their order.
constexpr std::string_view kSink =
    R"({"input":{"dependency":"d","datasetName":"n","inputDataType":{"zip":{"files":["a","a"]}}},)"
    R"("encryptionKeyDependency":{"dependency":"k","isKeyHexEncoded":true},)"
    R"("specificationId":"s","datasetImportId":"i"})";

TEST(DataScienceDatasetSinkRecords, WrittenCanonically) {
  EXPECT_EQ(roundtrip<v6::DatasetSinkComputationNode>(kSink), kSink);
  // An absent datasetImportId and an explicit null both write null, but an empty string is kept.
  // The variants all and files can both hold an empty array, so only the variant name tells them
  // apart in the output. Nested records accept the positional form too, as in ["k",false] for the
  // encryption key.
  const Case sinks[] = {
      {R"({"specificationId":"s","comment":1,)"
       R"("encryptionKeyDependency":{"isKeyHexEncoded":false,"dependency":"k"},)"
       R"("input":{"inputDataType":{"raw":[]},"datasetName":"","dependency":"d"}})",
       R"({"input":{"dependency":"d","datasetName":"","inputDataType":{"raw":[]}},)"
       R"("encryptionKeyDependency":{"dependency":"k","isKeyHexEncoded":false},)"
       R"("specificationId":"s","datasetImportId":null})"},
      {R"([["d","n",{"zip":{"all":[]}}],["k",false],"s",null])",
       R"({"input":{"dependency":"d","datasetName":"n","inputDataType":{"zip":{"all":[]}}},)"
       R"("encryptionKeyDependency":{"dependency":"k","isKeyHexEncoded":false},)"
       R"("specificationId":"s","datasetImportId":null})"},
      {R"([["d","n",{"zip":{"files":[]}}],["k",true],"s",""])",
       R"({"input":{"dependency":"d","datasetName":"n","inputDataType":{"zip":{"files":[]}}},)"
       R"("encryptionKeyDependency":{"dependency":"k","isKeyHexEncoded":true},)"
       R"("specificationId":"s","datasetImportId":""})"},
  };
  for (const auto& c : sinks) {
    EXPECT_EQ(roundtrip<v6::DatasetSinkComputationNode>(c.text), c.expected) << c.text;
  }
  // 18446744073709551615 is 2^64 - 1, the largest u64. It must survive exactly, which it would not
  // if the number passed through a double, since that rounds it up to 2^64.
  EXPECT_EQ(roundtrip<v6::PreviewComputationNode>(
                R"({"quotaBytes":18446744073709551615,"x":1,"dependency":"d"})"),
            R"({"dependency":"d","quotaBytes":18446744073709551615})");
  // The other end of the range, in positional form: zero is a valid quota and is written out, not
  // dropped.
  EXPECT_EQ(roundtrip<v6::PreviewComputationNode>(R"(["d",0])"),
            R"({"dependency":"d","quotaBytes":0})");
}

TEST(DataScienceDatasetSinkRecords, ReaderErrors) {
  // The variant errors apply at two depths: "raw" and "zip" are checked for inputDataType, then
  // "all" and "files" inside zip. With two variants the message joins the names with "or". In the
  // first row both datasetName and inputDataType are missing and the earlier one is named.
  const Case inputs[] = {
      {R"({"dependency":"d"})", "missing field `datasetName`"},
      {R"(["d","n",{"raw":[]},1])", "trailing characters"},
      {R"("d")", "invalid type: string \"d\", expected struct DatasetSinkInput"},
      {R"(["d","n"])", "invalid length 2, expected struct DatasetSinkInput with 3 elements"},
      {R"({"dependency":"d","datasetName":"n","inputDataType":"raw"})",
       "invalid type: unit variant, expected tuple variant"},
      {R"({"dependency":"d","datasetName":"n","inputDataType":"zip"})",
       "invalid type: unit variant, expected newtype variant"},
      {R"({"dependency":"d","datasetName":"n","inputDataType":{"Raw":[]}})",
       "unknown variant `Raw`, expected `raw` or `zip`"},
      {R"({"dependency":"d","datasetName":"n","inputDataType":{"raw":[1]}})",
       "trailing characters"},
      {R"({"dependency":"d","datasetName":"n","inputDataType":{"raw":{}}})",
       "invalid type: map, expected tuple variant InputDataType::Raw"},
      {R"({"dependency":"d","datasetName":"n","inputDataType":{"raw":[],"zip":{}}})",
       "expected value"},
      {R"({"dependency":"d","datasetName":"n","inputDataType":5})", "expected value"},
      {R"({"dependency":"d","datasetName":"n","inputDataType":{"zip":"all"}})",
       "invalid type: unit variant, expected tuple variant"},
      {R"({"dependency":"d","datasetName":"n","inputDataType":{"zip":"files"}})",
       "invalid type: unit variant, expected newtype variant"},
      {R"({"dependency":"d","datasetName":"n","inputDataType":{"zip":{"Files":[]}}})",
       "unknown variant `Files`, expected `all` or `files`"},
      {R"({"dependency":"d","datasetName":"n","inputDataType":{"zip":{"all":[0]}}})",
       "trailing characters"},
      {R"({"dependency":"d","datasetName":"n","inputDataType":{"zip":{"all":{}}}})",
       "invalid type: map, expected tuple variant ZipInputDataType::All"},
      {R"({"dependency":"d","datasetName":"n","inputDataType":{"zip":{"files":"a"}}})",
       "invalid type: string \"a\", expected a sequence"},
      {R"({"dependency":"d","datasetName":"n","inputDataType":{"zip":{"files":[1]}}})",
       "invalid type: integer `1`, expected a string"},
  };
  for (const auto& c : inputs) {
    EXPECT_EQ(message(read_error<v6::DatasetSinkInput>(c.text)), c.expected) << c.text;
  }

  // Booleans are not converted from other types: the number 1 and the string "true" are both
  // refused. Repeating a key is an error even when both values are equal.
  const Case keys[] = {
      {R"({"dependency":"k"})", "missing field `isKeyHexEncoded`"},
      {R"({"dependency":"k","dependency":"k","isKeyHexEncoded":true})",
       "duplicate field `dependency`"},
      {R"({"dependency":"k","isKeyHexEncoded":1})",
       "invalid type: integer `1`, expected a boolean"},
      {R"({"dependency":"k","isKeyHexEncoded":"true"})",
       "invalid type: string \"true\", expected a boolean"},
  };
  for (const auto& c : keys) {
    EXPECT_EQ(message(read_error<v6::DatasetSinkEncryptionKeyDependency>(c.text)), c.expected)
        << c.text;
  }

  // datasetImportId may be left out of an object but not out of an array, where three elements are
  // one too few. In object form the missing-field check skips it, yet writing it twice is still a
  // duplicate, even with null both times.
  const Case sinks[] = {
      {R"([["d","n",{"raw":[]}],["k",true],"s"])",
       "invalid length 3, expected struct DatasetSinkComputationNode with 4 elements"},
      {R"({"input":["d","n",{"raw":[]}]})", "missing field `encryptionKeyDependency`"},
      {R"({"input":["d","n",{"raw":[]}],"encryptionKeyDependency":["k",true],"specificationId":"s",)"
       R"("datasetImportId":null,"datasetImportId":null})",
       "duplicate field `datasetImportId`"},
  };
  for (const auto& c : sinks) {
    EXPECT_EQ(message(read_error<v6::DatasetSinkComputationNode>(c.text)), c.expected) << c.text;
  }

  // A negative integer is the right type with a bad value, while 1.5 is the wrong type.
  // 18446744073709551616 is 2^64, one past the u64 range, so it is read as a floating point number
  // and the message shows it rounded, as 18446744073709552000.0.
  const Case previews[] = {
      {R"({"dependency":"d","quotaBytes":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"dependency":"d","quotaBytes":1.5})",
       "invalid type: floating point `1.5`, expected u64"},
      {R"({"dependency":"d","quotaBytes":"1"})", "invalid type: string \"1\", expected u64"},
      {R"({"dependency":"d","quotaBytes":18446744073709551616})",
       "invalid type: floating point `18446744073709552000.0`, expected u64"},
      {R"(["d"])", "invalid length 1, expected struct PreviewComputationNode with 2 elements"},
      {"null", "invalid type: null, expected struct PreviewComputationNode"},
      {R"({"quotaBytes":1})", "missing field `dependency`"},
  };
  for (const auto& c : previews) {
    EXPECT_EQ(message(read_error<v6::PreviewComputationNode>(c.text)), c.expected) << c.text;
  }
}

}  // namespace
