// The dataset validation configuration: reading its records, the hash-format
// rewrite and the exact bytes written.

#include <gtest/gtest.h>

#include <string>

#include "json_test_util.hpp"
#include "tzr/validation_config/v0.hpp"

namespace {

namespace json = tzr::json;
using json_test::read_error;
using json_test::roundtrip;
using namespace tzr::validation_config::v0;

// One table row: the JSON text to read, and either the text expected when it is written back or
// the expected error message.
struct Case {
  std::string text;
  std::string expected;
};

// The configuration is built in code rather than read, so the test covers the writer alone. Key
// order and spacing count, because whole strings are compared.
TEST(ValidationConfig, ExactBytes) {
  ValidationConfigV0 v0;
  ColumnValidationV0 column;
  column.name = "user_id";
  column.format_type = FormatType::String;
  v0.columns.push_back(column);
  v0.table =
      TableValidationV0{std::nullopt, UniquenessValidationRule{{ColumnTuple{{0}}}}, std::nullopt};
  // allowNull is written although it was never set, while the unset hashWith and inRange leave no
  // key behind.
  EXPECT_EQ(
      to_json(ValidationConfig{v0}),
      R"({"version":"v0","config":{"columns":[{"name":"user_id","formatType":"STRING","allowNull":false}],)"
      R"("table":{"uniqueness":{"uniqueKeys":[{"columns":[0]}]}}}})");
  // An empty column list is still written as [], but an absent table gives no key at all.
  EXPECT_EQ(to_json(ValidationConfig{ValidationConfigV0{}}),
            R"({"version":"v0","config":{"columns":[]}})");
  // A table that is present with nothing set is written as {}, so it stays distinct from the
  // absent table above.
  v0.table = TableValidationV0{};
  v0.columns.clear();
  EXPECT_EQ(to_json(ValidationConfig{v0}),
            R"({"version":"v0","config":{"columns":[],"table":{}}})");
}

TEST(ValidationConfig, ColumnForms) {
  // A record may also come as an array in member order: name, formatType, allowNull, hashWith,
  // inRange. Unknown keys such as comment are dropped, and {"EMAIL":null} reads like "EMAIL".
  // Output takes one form: unset column members disappear, whereas inRange writes all four bounds
  // with null for the unset ones. Bounds are written as floating point, so 0 becomes 0.0 and
  // 0.000001 becomes 1e-6.
  const Case cases[] = {
      {R"({"formatType":"STRING","allowNull":true})",
       R"({"formatType":"STRING","allowNull":true})"},
      {R"([null,"STRING",true,null,null])", R"({"formatType":"STRING","allowNull":true})"},
      {R"({"comment":"x","name":"a\"b","formatType":{"EMAIL":null},"allowNull":false,"hashWith":"SHA256_HEX"})",
       R"({"name":"a\"b","formatType":"EMAIL","allowNull":false,"hashWith":"SHA256_HEX"})"},
      {R"({"formatType":"FLOAT","allowNull":false,"inRange":{"greaterThan":0}})",
       R"({"formatType":"FLOAT","allowNull":false,"inRange":{"greaterThanEquals":null,"greaterThan":0.0,"lessThan":null,"lessThanEquals":null}})"},
      {R"({"formatType":"FLOAT","allowNull":false,"inRange":[5,1e20,0.000001,-2.5e-300]})",
       R"({"formatType":"FLOAT","allowNull":false,"inRange":{"greaterThanEquals":5.0,"greaterThan":1e20,"lessThan":1e-6,"lessThanEquals":-2.5e-300}})"},
      {R"({"formatType":"INTEGER","allowNull":true,"hashWith":null,"name":null})",
       R"({"formatType":"INTEGER","allowNull":true})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(roundtrip<ColumnValidationV0>(c.text), c.expected) << c.text;
  }
  // The position is part of the contract. In {"formatType":"STRING"} the missing field is noticed
  // at the closing brace, column 23. An array that is too short is reported by its length, but one
  // that is too long as trailing characters at the sixth element. A repeated key fails at the end
  // of its second name, column 29, before its value is read and before the absent formatType is
  // noticed.
  const Case errors[] = {
      {"{}", "missing field `formatType` at line 1 column 2"},
      {R"({"formatType":"STRING"})", "missing field `allowNull` at line 1 column 23"},
      {R"([null,"STRING",true])",
       "invalid length 3, expected struct ColumnValidationV0 with 5 elements at line 1 column 20"},
      {R"([null,"STRING",true,null,null,1])", "trailing characters at line 1 column 31"},
      {R"({"formatType":"string","allowNull":true})",
       "unknown variant `string`, expected one of `STRING`, `INTEGER`, `FLOAT`, `EMAIL`, "
       "`DATE_ISO8601`, "
       "`PHONE_NUMBER_E164`, `HASH_SHA256_HEX` at line 1 column 22"},
      {R"({"allowNull":1})", "invalid type: integer `1`, expected a boolean at line 1 column 14"},
      {R"({"allowNull":true,"allowNull":true})", "duplicate field `allowNull` at line 1 column 29"},
      {"5", "invalid type: integer `5`, expected struct ColumnValidationV0 at line 1 column 1"},
      {R"({"formatType":"FLOAT","allowNull":false,"inRange":[1,2,3]})",
       "invalid length 3, expected struct NumericRangeRule with 4 elements at line 1 column 57"},
      {R"({"formatType":"FLOAT","allowNull":false,"inRange":{"lessThan":"1"}})",
       "invalid type: string \"1\", expected f64 at line 1 column 65"},
  };
  for (const auto& c : errors) {
    EXPECT_EQ(read_error<ColumnValidationV0>(c.text), c.expected) << c.text;
  }
}

TEST(ValidationConfig, TableForms) {
  // [[1]] is a ColumnTuple in array form: the outer brackets are the record and the inner ones its
  // single columns member. Setting every member to null gives the same result as leaving them out,
  // while an empty numRows object survives as {}. 18446744073709551615 is the largest value of an
  // unsigned 64-bit integer and must pass unrounded.
  const Case cases[] = {
      {"{}", "{}"},
      {"[null,null,null]", "{}"},
      {R"({"allowEmpty":true,"uniqueness":{"uniqueKeys":[{"columns":[0,2]},[[1]]]},"numRows":{"atLeast":1}})",
       R"({"allowEmpty":true,"uniqueness":{"uniqueKeys":[{"columns":[0,2]},{"columns":[1]}]},"numRows":{"atLeast":1}})"},
      {R"({"numRows":{"atLeast":null,"atMost":18446744073709551615}})",
       R"({"numRows":{"atMost":18446744073709551615}})"},
      {R"({"numRows":{}})", R"({"numRows":{}})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(roundtrip<TableValidationV0>(c.text), c.expected) << c.text;
  }
  // The two bad numbers fail differently: -1 is an integer out of range, so its value is invalid,
  // while 1.5 is of the wrong type. In the same way, {} as a unique key lacks a named field, but
  // [] is an array of length 0 where one element is expected.
  const Case errors[] = {
      {R"({"numRows":{"atLeast":-1}})",
       "invalid value: integer `-1`, expected u64 at line 1 column 24"},
      {R"({"numRows":{"atLeast":1.5}})",
       "invalid type: floating point `1.5`, expected u64 at line 1 column 25"},
      {R"({"uniqueness":{}})", "missing field `uniqueKeys` at line 1 column 16"},
      {R"({"uniqueness":{"uniqueKeys":[{}]}})", "missing field `columns` at line 1 column 31"},
      {R"({"uniqueness":{"uniqueKeys":{}}})",
       "invalid type: map, expected a sequence at line 1 column 28"},
      {R"({"uniqueness":{"uniqueKeys":[[]]}})",
       "invalid length 0, expected struct ColumnTuple with 1 element at line 1 column 31"},
      {"[null,null]",
       "invalid length 2, expected struct TableValidationV0 with 3 elements at line 1 column 11"},
      {R"({"numRows":[1]})",
       "invalid length 1, expected struct NumRowsValidationRule with 2 elements at line 1 column "
       "14"},
  };
  for (const auto& c : errors) {
    EXPECT_EQ(read_error<TableValidationV0>(c.text), c.expected) << c.text;
  }
}

TEST(ValidationConfig, HashFormatRewrite) {
  ValidationConfigV0 v0;
  // Three situations: a column that asks for hashing, one already in the hash format without
  // asking for it, and one with neither a name nor hashing. Only the first may be changed by the
  // rewrite.
  v0.columns = {
      ColumnValidationV0{"e", FormatType::Email, false, HashingAlgorithm::Sha256Hex, std::nullopt},
      ColumnValidationV0{"h", FormatType::HashSha256Hex, true, std::nullopt,
                         NumericRangeRule{1.0, {}, {}, {}}},
      ColumnValidationV0{std::nullopt, FormatType::Integer, false, std::nullopt, std::nullopt},
  };
  v0.table = TableValidationV0{true, std::nullopt, NumRowsValidationRule{1, 2}};
  // The result is kept in a local variable because columns below is a reference into it.
  const ValidationConfig once = with_hash_format_if_required(ValidationConfig{v0});
  const auto& columns = std::get<ValidationConfigV0>(once.value).columns;
  // The rewrite replaces the declared format EMAIL by the hash format and clears the request. The
  // column then describes the values as they are after hashing.
  EXPECT_EQ(columns[0].format_type, FormatType::HashSha256Hex);
  EXPECT_FALSE(columns[0].hash_with);
  // Whole-column comparison also shows that the numeric range and the nullable flag of an
  // untouched column survive.
  EXPECT_EQ(columns[1], v0.columns[1]);
  EXPECT_EQ(columns[2], v0.columns[2]);
  EXPECT_EQ(std::get<ValidationConfigV0>(once.value).table, v0.table);
  // A second pass changes nothing, because the first one left no hash_with to act on. Callers can
  // therefore apply the rewrite without knowing whether it was done before.
  EXPECT_EQ(with_hash_format_if_required(once), once);
  EXPECT_EQ(to_json(once).find("hashWith"), std::string::npos);
  // The exact text also covers what the checks above do not name: the first column keeps its name
  // and its allowNull of false, and the table is written unchanged.
  EXPECT_EQ(
      to_json(once),
      R"({"version":"v0","config":{"columns":[{"name":"e","formatType":"HASH_SHA256_HEX","allowNull":false},)"
      R"({"name":"h","formatType":"HASH_SHA256_HEX","allowNull":true,"inRange":{"greaterThanEquals":1.0,"greaterThan":null,"lessThan":null,"lessThanEquals":null}},)"
      R"({"formatType":"INTEGER","allowNull":false}],"table":{"allowEmpty":true,"numRows":{"atLeast":1,"atMost":2}}}})");
}

}  // namespace
