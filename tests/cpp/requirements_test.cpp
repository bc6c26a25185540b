// Requirement flags and lists: lenient flag values, record errors, membership.

#include <gtest/gtest.h>

#include <string>

#include "json_test_util.hpp"
#include "tzr/feature/requirements.hpp"

namespace {

namespace json = tzr::json;
using json_test::read_error;
using json_test::roundtrip;
using tzr::feature::KnownOrUnknownRequirementFlagValue;
using tzr::feature::RequirementFlag;
using tzr::feature::RequirementFlagValue;
using tzr::feature::RequirementList;
using tzr::feature::Requirements;

// A JSON input paired with either the text it is written back as or the error message it must
// give, depending on the test.
struct Case {
  std::string text;
  std::string expected;
};

// An empty optional gives a flag with Unknown details, which lets the membership test build both
// sorts with one call.
RequirementFlag flag(std::string name, std::optional<RequirementFlagValue> v) {
  return {std::move(name), v ? KnownOrUnknownRequirementFlagValue::known(*v)
                             : KnownOrUnknownRequirementFlagValue::unknown()};
}

// Reads each text and writes it back, so different accepted spellings must end in one form: name
// first, then details, with a value written for PROPERTY but not for the other kinds.
TEST(RequirementFlag, KnownAndUnknownDetails) {
  // The first rows are accepted spellings: keys in either order, arrays in place of objects, a
  // kind given by position (1 is DATASET) or as a single-key object, and an extra key such as
  // "note", which is dropped. A null value counts as no value for DATASET.
  const Case cases[] = {
      {R"({"name":"SEGMENTS_DATA","details":{"type":"DATASET"}})",
       R"({"name":"SEGMENTS_DATA","details":{"type":"DATASET"}})"},
      {R"({"details":{"value":null,"type":"DATASET"},"name":"SEGMENTS_DATA"})",
       R"({"name":"SEGMENTS_DATA","details":{"type":"DATASET"}})"},
      {R"(["SEGMENTS_DATA",[1,null]])", R"({"name":"SEGMENTS_DATA","details":{"type":"DATASET"}})"},
      {R"(["S",["SUPPORTED",null]])", R"({"name":"S","details":{"type":"SUPPORTED"}})"},
      {R"({"name":"X","details":{"type":{"DATASET":null}}})", R"({"name":"X","details":{"type":"DATASET"}})"},
      {R"({"name":"X","details":{"type":"PROPERTY","value":"a","note":1}})",
       R"({"name":"X","details":{"type":"PROPERTY","value":"a"}})"},
      {R"({"name":"X","details":["PROPERTY","a\n"]})",
       R"({"name":"X","details":{"type":"PROPERTY","value":"a\n"}})"},
      // Everything else is Unknown, written as null.
      {R"({"name":"X","details":{"type":"PROPERTY"}})", R"({"name":"X","details":null})"},
      {R"({"name":"X","details":{"type":"PROPERTY","value":5}})", R"({"name":"X","details":null})"},
      {R"({"name":"X","details":{"type":"Dataset"}})", R"({"name":"X","details":null})"},
      {R"({"name":"X","details":{"type":"DATASET","value":true}})", R"({"name":"X","details":null})"},
      {R"({"name":"X","details":{"type":"DATASET","type":"DATASET"}})", R"({"name":"X","details":null})"},
      {R"({"name":"X","details":{"type":"PROPERTY","value":"a","value":"a"}})",
       R"({"name":"X","details":null})"},
      {R"({"name":"X","details":"DATASET"})", R"({"name":"X","details":null})"},
      {R"({"name":"X","details":null})", R"({"name":"X","details":null})"},
      {R"({"name":"X","details":[1,null,3]})", R"({"name":"X","details":null})"},
      {R"({"name":"X","details":[7,null]})", R"({"name":"X","details":null})"},
      {R"({"name":"X","details":{"value":"a"}})", R"({"name":"X","details":null})"},
      // A kind's position is accepted only in the array form; PROPERTY needs a text there too.
      {R"({"name":"X","details":{"type":1}})", R"({"name":"X","details":null})"},
      {R"({"name":"X","details":["PROPERTY",null]})", R"({"name":"X","details":null})"},
  };
  // The input text is attached to each failure, since the rows share one assertion.
  for (const auto& c : cases) {
    EXPECT_EQ(roundtrip<RequirementFlag>(c.text), c.expected) << c.text;
  }
  // Looks at the value in memory as well, because the written null alone doesn't show that
  // is_known() agrees.
  EXPECT_FALSE(json::from_text<RequirementFlag>(R"({"name":"X","details":null})").details.is_known());
}

// The flag itself is strict where its details are lenient: a missing or repeated field, a wrong
// length or a wrong name type is an error.
TEST(RequirementFlag, Errors) {
  // Columns count from 1 and mark where reading stopped. In {"name":"X"} the missing field is
  // noticed at the closing brace, column 12; a duplicate is reported at the end of the repeated
  // key, column 18 for the second "name". A surplus array element is reported where it begins,
  // column 11 for the 1 in the third-element row.
  const Case cases[] = {
      {R"({"name":"X"})", "missing field `details` at line 1 column 12"},
      {R"({"details":null})", "missing field `name` at line 1 column 16"},
      {R"({"name":"X","name":"Y","details":null})", "duplicate field `name` at line 1 column 18"},
      {R"({"details":null,"details":null})", "duplicate field `details` at line 1 column 25"},
      {"[]", "invalid length 0, expected struct RequirementFlag with 2 elements at line 1 column 2"},
      {R"(["X"])", "invalid length 1, expected struct RequirementFlag with 2 elements at line 1 column 5"},
      {R"(["X",null,1])", "trailing characters at line 1 column 11"},
      {"null", "invalid type: null, expected struct RequirementFlag at line 1 column 4"},
      {R"({"name":1,"details":null})", "invalid type: integer `1`, expected a string at line 1 column 9"},
      // Malformed details fail the enclosing document.
      {R"({"name":"X","details":{"type":})", "expected value at line 1 column 31"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_error<RequirementFlag>(c.text), c.expected) << c.text;
  }
}

// Covers the two lists as a record: the order they are written in, the array form, and errors
// raised at either level.
TEST(Requirements, ListsAndErrors) {
  // The input has "required" first, but "optional" is written first whatever the input order.
  EXPECT_EQ(roundtrip<Requirements>(R"({"required":[],"optional":[]})"),
            R"({"optional":[],"required":[]})");
  // In the array form position decides: the first list is optional, the second required. The
  // repeated B entry survives, so the lists are not reduced to sets.
  EXPECT_EQ(roundtrip<Requirements>(
                R"([[{"name":"A","details":{"type":"SUPPORTED"}}],[["B",null],["B",null]]])"),
            R"({"optional":[{"name":"A","details":{"type":"SUPPORTED"}}],)"
            R"("required":[{"name":"B","details":null},{"name":"B","details":null}]})");
  // An error inside a flag keeps its position in the whole document: the flag without details ends
  // at column 25 of the outer text, not at column 12 of its own. A null list is refused and not
  // taken as empty.
  const Case cases[] = {
      {R"({"required":[]})", "missing field `optional` at line 1 column 15"},
      {R"({"optional":[]})", "missing field `required` at line 1 column 15"},
      {R"([[]])", "invalid length 1, expected struct Requirements with 2 elements at line 1 column 4"},
      {"5", "invalid type: integer `5`, expected struct Requirements at line 1 column 1"},
      {R"({"optional":null,"required":[]})", "invalid type: null, expected a sequence at line 1 column 16"},
      {R"({"optional":[{"name":"A"}],"required":[]})", "missing field `details` at line 1 column 25"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_error<Requirements>(c.text), c.expected) << c.text;
  }
  const Requirements r = json::from_text<Requirements>(R"({"optional":[],"required":[]})");
  EXPECT_EQ(json::to_string(r), R"({"optional":[],"required":[]})");
  // RequirementList holds plain names instead of flags, but its empty form is written just like
  // that of Requirements.
  EXPECT_EQ(json::to_string(RequirementList{}), R"({"optional":[],"required":[]})");
  EXPECT_EQ(json::to_string(RequirementList{{"A"}, {"B", "C"}}),
            R"({"optional":["A"],"required":["B","C"]})");
}

// A flag is found only if one entry of the list asked about matches it in both name and details.
TEST(Requirements, Membership) {
  const auto dataset = RequirementFlagValue::dataset();
  const auto supported = RequirementFlagValue::supported();
  Requirements r;
  // Near misses for the first lookup: the right name with other details, the right details under a
  // lower-case name, and the right name with Unknown details. Name and details from separate
  // entries must not add up to a match.
  r.optional = {flag("X", supported), flag("x", dataset), flag("X", std::nullopt)};
  EXPECT_FALSE(r.contains_optional(flag("X", dataset)));
  // Not found although the list holds an entry with the same name and Unknown details, so Unknown
  // doesn't match even itself.
  EXPECT_FALSE(r.contains_optional(flag("X", std::nullopt)));
  EXPECT_TRUE(r.contains_optional(flag("X", supported)));
  // The flag is in the optional list only, and the required list is still empty.
  EXPECT_FALSE(r.contains_required(flag("X", supported)));
  // Adding the exact pair turns the first lookup from false to true, which shows that the earlier
  // entries with the same name don't hide a later match.
  r.optional.push_back(flag("X", dataset));
  EXPECT_TRUE(r.contains_optional(flag("X", dataset)));
  // For PROPERTY the text is part of the comparison and case matters: SHA256_HEX is found,
  // sha256_hex is not.
  r.required = {flag("P", RequirementFlagValue::property("SHA256_HEX"))};
  EXPECT_TRUE(r.contains_required(flag("P", RequirementFlagValue::property("SHA256_HEX"))));
  EXPECT_FALSE(r.contains_required(flag("P", RequirementFlagValue::property("sha256_hex"))));
  EXPECT_FALSE(Requirements{}.contains_required(flag("P", supported)));
}

// Compares the complete JSON, which pins the flag names and property texts that matching id
// settings turn into.
TEST(Requirements, MatchingIdFlags) {
  using tzr::format_types::v0::FormatType;
  using tzr::format_types::v0::HashingAlgorithm;
  // Having no hashing algorithm is a known property with the text UNHASHED, not Unknown details,
  // so such a flag can still be matched in a membership lookup.
  EXPECT_EQ(json::to_string(RequirementFlag::from_matching_id_hashing_algorithm(std::nullopt)),
            R"({"name":"MATCHING_DATA_USER_ID_HASHING_ALGORITHM","details":{"type":"PROPERTY","value":"UNHASHED"}})");
  EXPECT_EQ(json::to_string(RequirementFlag::from_matching_id_hashing_algorithm(HashingAlgorithm::Sha256Hex)),
            R"({"name":"MATCHING_DATA_USER_ID_HASHING_ALGORITHM","details":{"type":"PROPERTY","value":"SHA256_HEX"}})");
  // The format goes into a flag with its own name, so a format and a hashing algorithm can stand
  // in one list without being confused.
  EXPECT_EQ(json::to_string(RequirementFlag::from_matching_id_format(FormatType::Email)),
            R"({"name":"MATCHING_DATA_USER_ID_FORMAT","details":{"type":"PROPERTY","value":"EMAIL"}})");
  EXPECT_EQ(json::to_string(RequirementFlag::from_matching_id_format(FormatType::PhoneNumberE164)),
            R"({"name":"MATCHING_DATA_USER_ID_FORMAT","details":{"type":"PROPERTY","value":"PHONE_NUMBER_E164"}})");
}

}  // namespace
