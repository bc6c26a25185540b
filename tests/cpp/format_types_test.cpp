// Column format types and the hashing algorithm.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "json_test_util.hpp"
#include "tzr/format_types/v0.hpp"

namespace {

namespace json = tzr::json;
using json_test::read_error;
using json_test::value_error;
using tzr::format_types::v0::FormatType;
using tzr::format_types::v0::HashingAlgorithm;

// The names stand in the same order as in the round trip test. A new format changes this list and
// with it the expected text of each unknown name below.
constexpr const char* kAllFormats =
    "expected one of `STRING`, `INTEGER`, `FLOAT`, `EMAIL`, `DATE_ISO8601`, `PHONE_NUMBER_E164`, "
    "`HASH_SHA256_HEX`";

// Each index is cast to the enum, so the array must follow the numeric order of the enumerators:
// index 3 has to be EMAIL. Inserting or reordering enumerators breaks the pairing, and a new one
// is only covered once the bound of 7 grows with the array.
TEST(FormatTypes, NamesRoundTrip) {
  const char* names[] = {"STRING", "INTEGER", "FLOAT", "EMAIL", "DATE_ISO8601", "PHONE_NUMBER_E164",
                         "HASH_SHA256_HEX"};
  for (int i = 0; i < 7; ++i) {
    const auto f = static_cast<FormatType>(i);
    const std::string written = json::to_string(f);
    EXPECT_EQ(written, "\"" + std::string(names[i]) + "\"");
    EXPECT_EQ(json::from_text<FormatType>(written), f);
    // The same name is also accepted as the single key of an object whose value is null, though it
    // is written back as a plain string.
    EXPECT_EQ(json::from_text<FormatType>("{\"" + std::string(names[i]) + "\":null}"), f);
    EXPECT_EQ(json::from_value<FormatType>(tzr::format_types::v0::to_value(f)), f);
  }
  EXPECT_EQ(json::to_string(HashingAlgorithm::Sha256Hex), "\"SHA256_HEX\"");
  EXPECT_EQ(json::to_string(std::optional<HashingAlgorithm>{}), "null");
}

// Names are matched exactly, so lower case and a trailing space both make an unknown variant,
// reported at the closing quote. A second key is refused only after the first value has been read,
// at column 13 for EMAIL with null.
TEST(FormatTypes, Errors) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {R"("string")", std::string("unknown variant `string`, ") + kAllFormats + " at line 1 column 8"},
      {R"({"STRING ":null})", std::string("unknown variant `STRING `, ") + kAllFormats + " at line 1 column 10"},
      {R"({"HASH_SHA256_HEX":{}})", "invalid type: map, expected unit at line 1 column 19"},
      {"5", "expected value at line 1 column 1"},
      {"null", "expected value at line 1 column 1"},
      {"{}", "expected value at line 1 column 2"},
      {R"({"EMAIL":null,"STRING":null})", "expected value at line 1 column 13"},
      {"", "EOF while parsing a value at line 1 column 0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_error<FormatType>(c.text), c.expected) << c.text;
  }
  // With a single known name the message gives it directly, without the words "one of".
  EXPECT_EQ(read_error<HashingAlgorithm>(R"("sha256_hex")"),
            "unknown variant `sha256_hex`, expected `SHA256_HEX` at line 1 column 12");
  // From a buffered value.
  EXPECT_EQ(value_error<FormatType>("5"), "invalid type: integer `5`, expected string or map");
  // A buffered map can be judged by its number of keys, so an empty one and one with two keys get
  // the same message. Read from text, both fail with "expected value" instead.
  EXPECT_EQ(value_error<FormatType>("{}"), "invalid value: map, expected map with a single key");
  EXPECT_EQ(value_error<FormatType>(R"({"EMAIL":null,"STRING":null})"),
            "invalid value: map, expected map with a single key");
  EXPECT_EQ(value_error<FormatType>(R"({"EMAIL":null})"), "ok");
  // The tag's value must be null here as in text: an empty object is a map.
  EXPECT_EQ(value_error<FormatType>(R"({"HASH_SHA256_HEX":{}})"), "invalid type: map, expected unit");
  EXPECT_EQ(value_error<HashingAlgorithm>(R"({"SHA256_HEX":{}})"), "invalid type: map, expected unit");
  EXPECT_EQ(value_error<HashingAlgorithm>(R"({"SHA256_HEX":[]})"), "invalid type: sequence, expected unit");
  EXPECT_EQ(value_error<HashingAlgorithm>(R"({"SHA256_HEX":null})"), "ok");
}

TEST(FormatTypes, OptionalHashing) {
  using H = std::optional<HashingAlgorithm>;
  // FormatType on its own refuses null, so it is the optional that has to take null as absent
  // before a name is looked for. Any other input goes on to the string and object forms.
  EXPECT_EQ(json::from_text<H>("null"), std::nullopt);
  EXPECT_EQ(json::from_text<H>(R"("SHA256_HEX")"), HashingAlgorithm::Sha256Hex);
  EXPECT_EQ(json::from_text<H>(R"({"SHA256_HEX":null})"), HashingAlgorithm::Sha256Hex);
}

}  // namespace
