// The declarative mapping: records (object and array forms, field rules),
// externally tagged, adjacently tagged and untagged choices, lenient values,
// and where the positions of semantic errors land.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json_test_util.hpp"
#include "tzr/json/json.hpp"

namespace {

namespace json = tzr::json;
using json_test::read_error;
using json_test::roundtrip;
using json_test::value_error;

// One field of each kind: id and n are required, note may be absent and is then not written, and
// flag has a default. The member initialiser of flag is false while the schema's default is true,
// so a true in the output shows that the schema's default was applied.
struct Inner {
  std::string id;
  std::optional<std::string> note;
  std::uint32_t n = 0;
  bool flag = false;

  bool operator==(const Inner&) const = default;
  // The order of the fields is the order of the members when written and the position of each
  // element in the array form, so moving a field changes both.
  static constexpr auto json_schema() {
    using S = Inner;
    return json::record("Inner", json::field("id", &S::id), json::field("note", &S::note).skip_if_none(),
                        json::field("n", &S::n), json::defaulted("flag", &S::flag, [] { return true; }));
  }
};

// Counterpart to Inner, which skips unknown members: here they are an error.
struct Strict {
  std::uint32_t a = 0;
  static constexpr auto json_schema() {
    return json::record("Strict", json::field("a", &Strict::a)).deny_unknown_fields();
  }
};

// A choice whose single key names the alternative, with one alternative for each payload shape: an
// empty array, a record, a plain string and nothing at all. The defaulted comparison compares the
// variant, so each alternative needs its own operator==.
struct Kind {
  struct Raw {
    bool operator==(const Raw&) const = default;
  };
  struct Empty {
    bool operator==(const Empty&) const = default;
  };
  std::variant<Raw, Inner, std::string, Empty> value;

  bool operator==(const Kind&) const = default;
  static constexpr auto json_schema() {
    // The second name, "Raw", appears only in messages such as "expected tuple variant Kind::Raw";
    // the key in the JSON is "raw".
    return json::tagged("Kind", &Kind::value, json::empty_tuple<Raw>("raw", "Raw"),
                        json::newtype<Inner>("inner"), json::newtype<std::string>("text"),
                        json::unit<Empty>("empty"));
  }
};

// Places Kind inside a record and inside a list, so that tests can see which enclosing value
// supplies the position of an error.
struct Holder {
  Kind kind;
  std::vector<Kind> list;
  static constexpr auto json_schema() {
    return json::record("Holder", json::field("kind", &Holder::kind),
                        json::field("list", &Holder::list));
  }
};

// There is no tag, so the order of the alternatives matters: the first one that accepts the input
// wins.
struct Either {
  std::variant<std::uint32_t, std::string, Inner> value;
  static constexpr auto json_schema() { return json::untagged("Either", &Either::value); }
};

// Tag and content sit side by side under the keys t and c. The order of the alternatives also
// gives their numeric index: 0 is off and 1 is num.
struct Adj {
  struct Off {
    bool operator==(const Off&) const = default;
  };
  std::variant<Off, std::uint32_t> value;
  static constexpr auto json_schema() {
    return json::adjacent("Adj", "t", "c", &Adj::value, json::unit<Off>("off"),
                          json::newtype<std::uint32_t>("num"));
  }
};

enum class Color { Red, Green };
// An enum cannot have member functions, so its schema comes from a free function that takes a Tag
// of the type.
constexpr auto json_schema(json::Tag<Color>) { return json::names<Color>("Color", "red", "green"); }

struct Case {
  std::string text;
  std::string expected;
};

// An unknown key may even occur twice without being a duplicate. The array form may stop before
// flag, which then takes its default, but note needs a null to hold its place.
TEST(JsonRecord, ObjectAndArrayForms) {
  const Case ok_cases[] = {
      {R"({"id":"a","n":1})", R"({"id":"a","n":1,"flag":true})"},
      {R"( { "n" : 1 , "note" : null , "id" : "a" , "flag" : false , "zzz" : [1,{"q":2}] } )",
       R"({"id":"a","n":1,"flag":false})"},
      {R"({"id":"a","note":"x","n":1})", R"({"id":"a","note":"x","n":1,"flag":true})"},
      {R"({"zzz":1,"zzz":2,"id":"a","n":1})", R"({"id":"a","n":1,"flag":true})"},
      {R"(["a",null,1])", R"({"id":"a","n":1,"flag":true})"},
      {R"(["a","x",1,false])", R"({"id":"a","note":"x","n":1,"flag":false})"},
  };
  for (const auto& c : ok_cases) {
    EXPECT_EQ(roundtrip<Inner>(c.text), c.expected) << c.text;
  }
}

// A missing field is reported at the closing brace: {"id":"a"} names n at column 10, since note
// may be absent. The array form reports the number of elements found instead. It asks for 4
// although 3 are enough, as flag has a default.
TEST(JsonRecord, Errors) {
  const Case cases[] = {
      {"{}", "missing field `id` at line 1 column 2"},
      {R"({"id":"a"})", "missing field `n` at line 1 column 10"},
      {R"({"note":1})", "invalid type: integer `1`, expected a string at line 1 column 9"},
      {R"({"id":"a","id":"b"})", "duplicate field `id` at line 1 column 14"},
      {R"({"id":5})", "invalid type: integer `5`, expected a string at line 1 column 7"},
      {R"({"id":"a","n":1,})", "trailing comma at line 1 column 17"},
      {"null", "invalid type: null, expected struct Inner at line 1 column 4"},
      {R"("x")", "invalid type: string \"x\", expected struct Inner at line 1 column 3"},
      {"[]", "invalid length 0, expected struct Inner with 4 elements at line 1 column 2"},
      {R"(["a",null])", "invalid length 2, expected struct Inner with 4 elements at line 1 column 10"},
      {R"(["a",null,1,false,2])", "trailing characters at line 1 column 19"},
      {R"(["a",null,1,false,])", "trailing comma at line 1 column 19"},
      // Optional fields keep their place in the array form.
      {R"(["a",1])", "invalid type: integer `1`, expected a string at line 1 column 6"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_error<Inner>(c.text), c.expected) << c.text;
  }
  // The unknown key is refused at its closing quote, column 10, before its value is looked at.
  EXPECT_EQ(read_error<Strict>(R"({"a":1,"x":2})"),
            "unknown field `x`, expected `a` at line 1 column 10");
}

// A buffered array is complete, so a surplus element is reported with the full length, 5, where
// the text reader stops at the element itself. The buffer keeps repeated keys, otherwise the
// duplicate id would go unnoticed.
TEST(JsonRecord, BufferedValueForms) {
  EXPECT_EQ(value_error<Inner>(R"(["a",null,1,true,5])"),
            "invalid length 5, expected 4 elements in sequence");
  EXPECT_EQ(value_error<Inner>(R"(["a",null])"),
            "invalid length 2, expected struct Inner with 4 elements");
  EXPECT_EQ(value_error<Inner>(R"({"id":"a","id":"a","n":1})"), "duplicate field `id`");
  EXPECT_EQ(value_error<Inner>("true"), "invalid type: boolean `true`, expected struct Inner");
  EXPECT_EQ(value_error<Inner>(R"({"id":"a","n":1})"), "ok");
}

// The alternative without payload is accepted as a bare string or as a key with null, and is
// always written as the bare string. The empty tuple keeps its array.
TEST(JsonTagged, ExternallyTaggedChoices) {
  const Case ok_cases[] = {
      {R"({"raw":[]})", R"({"raw":[]})"},
      {R"( { "raw" : [ ] } )", R"({"raw":[]})"},
      {R"({"inner":{"id":"a","n":2}})", R"({"inner":{"id":"a","n":2,"flag":true}})"},
      {R"({"text":"a"})", R"({"text":"a"})"},
      {R"("empty")", R"("empty")"},
      {R"({"empty":null})", R"("empty")"},
  };
  for (const auto& c : ok_cases) {
    EXPECT_EQ(roundtrip<Kind>(c.text), c.expected) << c.text;
  }
  // Several columns show what had been consumed. {"empty":{}} fails at column 9, the colon, before
  // the brace is taken, while {"raw":null} fails at column 11, after the whole null. A second key
  // is refused at the end of the first value, also column 11.
  const Case cases[] = {
      {R"({"raw":[1]})", "trailing characters at line 1 column 9"},
      // A bare tag of an alternative that carries something has no position
      // of its own at the top level.
      {R"("raw")", "invalid type: unit variant, expected tuple variant"},
      {R"("text")", "invalid type: unit variant, expected newtype variant"},
      {R"({"raw":null})", "invalid type: null, expected tuple variant Kind::Raw at line 1 column 11"},
      {R"({"empty":{}})", "invalid type: map, expected unit at line 1 column 9"},
      {R"({"nope":1})",
       "unknown variant `nope`, expected one of `raw`, `inner`, `text`, `empty` at line 1 column 7"},
      {R"("Text")",
       "unknown variant `Text`, expected one of `raw`, `inner`, `text`, `empty` at line 1 column 6"},
      {"{}", "expected value at line 1 column 2"},
      {R"({"text":"a","raw":[]})", "expected value at line 1 column 11"},
      {R"({"text":"a")", "EOF while parsing an object at line 1 column 11"},
      {R"({"text" 1})", "expected `:` at line 1 column 9"},
      {"[]", "expected value at line 1 column 1"},
      {"5", "expected value at line 1 column 1"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {R"({1:2})", "invalid type: integer `1`, expected variant identifier at line 1 column 2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_error<Kind>(c.text), c.expected) << c.text;
  }
}

TEST(JsonTagged, PositionlessErrorsTakeTheEnclosingPosition) {
  // The enclosing record closes (or tries to) before stamping the position.
  const Case cases[] = {
      {R"({"kind":"text"})", "invalid type: unit variant, expected newtype variant at line 1 column 15"},
      {R"({"kind":"text" })", "invalid type: unit variant, expected newtype variant at line 1 column 16"},
      {R"({"kind":"text","list":[]})",
       "invalid type: unit variant, expected newtype variant at line 1 column 14"},
      {R"({"list":["text"]})",
       "invalid type: unit variant, expected newtype variant at line 1 column 16"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_error<Holder>(c.text), c.expected) << c.text;
  }
}

// The number of keys is checked before any tag is looked at, so two valid keys fail the same way
// as none. Messages here say "tuple variant" without the Kind::Raw that the text reader adds.
TEST(JsonTagged, BufferedChoiceForms) {
  const Case cases[] = {
      {"5", "invalid type: integer `5`, expected string or map"},
      {"{}", "invalid value: map, expected map with a single key"},
      {R"({"raw":[],"text":"a"})", "invalid value: map, expected map with a single key"},
      {R"({"raw":5})", "invalid type: integer `5`, expected tuple variant"},
      {R"({"raw":[1]})", "invalid length 1, expected 0 elements in sequence"},
      {R"("text")", "invalid type: unit variant, expected newtype variant"},
      {R"({"empty":null})", "ok"},
      {R"({"empty":{}})", "invalid type: map, expected unit"},
      {R"({"empty":1})", "invalid type: integer `1`, expected unit"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(value_error<Kind>(c.text), c.expected) << c.text;
  }
}

TEST(JsonTagged, PlainEnumeration) {
  EXPECT_EQ(json::from_text<Color>(R"("green")"), Color::Green);
  EXPECT_EQ(json::from_text<Color>(R"({"red":null})"), Color::Red);
  EXPECT_EQ(json::to_string(Color::Green), R"("green")");
  // Two known names are joined by "or"; the list with "one of" appears for the four names of Kind.
  EXPECT_EQ(read_error<Color>(R"("Red")"),
            "unknown variant `Red`, expected `red` or `green` at line 1 column 5");
  EXPECT_EQ(read_error<Color>(R"({"red":1})"),
            "invalid type: integer `1`, expected unit at line 1 column 8");
}

// The content may come before the tag: in the second case 5 can be read as a number only once
// "num" is known. Unknown keys are skipped, the tag may itself be an object with a null value, and
// "off" accepts either no content or null.
TEST(JsonAdjacent, TagAndContent) {
  EXPECT_EQ(roundtrip<Adj>(R"({"t":"num","c":5})"), R"({"t":"num","c":5})");
  EXPECT_EQ(roundtrip<Adj>(R"({"c":5,"x":[],"t":"num"})"), R"({"t":"num","c":5})");
  EXPECT_EQ(roundtrip<Adj>(R"({"t":"off"})"), R"({"t":"off"})");
  EXPECT_EQ(roundtrip<Adj>(R"({"t":{"off":null},"c":null})"), R"({"t":"off"})");
  EXPECT_EQ(roundtrip<Adj>(R"(["num",7])"), R"({"t":"num","c":7})");
  // In the array form the tag may also be the index of the alternative, so 1 selects num.
  EXPECT_EQ(roundtrip<Adj>(R"([1,7])"), R"({"t":"num","c":7})");
  // The object is read to its end before it is judged: the repeated t is reported at column 21,
  // the closing brace, not at the second key as in a plain record. In the same way a third array
  // element gives "invalid length 3" at the closing bracket rather than trailing characters.
  const Case cases[] = {
      {R"({"t":"num"})", "missing field `c` at line 1 column 11"},
      {R"({"c":1})", "missing field `t` at line 1 column 7"},
      {R"({"t":"off","t":"off"})", "duplicate field `t` at line 1 column 21"},
      {R"({"t":"off","c":1})", "invalid type: integer `1`, expected unit at line 1 column 17"},
      {R"(["num"])", "invalid length 1, expected adjacently tagged enum Adj at line 1 column 7"},
      {R"(["num",1,2])", "invalid length 3, expected 2 elements in sequence at line 1 column 11"},
      {R"([2,1])", "invalid value: integer `2`, expected variant index 0 <= i < 2 at line 1 column 5"},
      {"5", "invalid type: integer `5`, expected adjacently tagged enum Adj at line 1 column 1"},
      {R"({"t":"x"})", "unknown variant `x`, expected `off` or `num` at line 1 column 9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_error<Adj>(c.text), c.expected) << c.text;
  }
}

// A bare number fits the first alternative and a string the second. Objects and arrays reach
// Inner, whose array form works here too.
TEST(JsonUntagged, AlternativesInOrder) {
  EXPECT_EQ(std::get<std::uint32_t>(json::from_text<Either>("5").value), 5u);
  EXPECT_EQ(std::get<std::string>(json::from_text<Either>(R"("x")").value), "x");
  EXPECT_EQ(std::get<Inner>(json::from_text<Either>(R"({"id":"a","n":1})").value).id, "a");
  EXPECT_EQ(roundtrip<Either>(R"(["a",null,1])"), R"({"id":"a","n":1,"flag":true})");
  EXPECT_EQ(roundtrip<Either>("7"), "7");
  EXPECT_EQ(read_error<Either>("true"), "data did not match any variant of untagged enum Either");
  // A failed match has no position of its own. At the top level it stays without one, and inside a
  // list it takes that of the closing bracket, column 10, past the space after true.
  EXPECT_EQ(read_error<std::vector<Either>>("[1, true ]"),
            "data did not match any variant of untagged enum Either at line 1 column 10");
  // Broken syntax is reported as such, with its own position, and not as a failure to match an
  // alternative.
  EXPECT_EQ(read_error<Either>("[1,"), "EOF while parsing a value at line 1 column 3");
}

TEST(JsonLenient, UnknownIsKeptAsNull) {
  using L = json::Lenient<Inner>;
  EXPECT_TRUE(json::from_text<L>(R"({"id":"a","n":1})").is_known());
  // Valid JSON that does not fit the record is accepted and written as null, so the original
  // content is lost in a round trip. A missing field, a duplicate key and a wrong type are treated
  // alike.
  const Case cases[] = {
      {R"({"id":"a","n":1})", R"({"id":"a","n":1,"flag":true})"},
      {R"({"id":"a"})", "null"},
      {R"({"id":"a","id":"a","n":1})", "null"},
      {"null", "null"},
      {"[1,2,3,4,5]", "null"},
      {R"("x")", "null"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(roundtrip<L>(c.text), c.expected) << c.text;
  }
  // Malformed JSON still fails the read.
  EXPECT_EQ(read_error<L>(R"({"id":)"), "EOF while parsing a value at line 1 column 6");
}

// Unlike in records, a repeated key is no error in a map: the last value wins, so b ends as 3.
// Keys come out sorted because std::map orders them.
TEST(JsonContainers, MapsAndVectors) {
  using M = std::map<std::string, std::uint32_t>;
  EXPECT_EQ(roundtrip<M>(R"({"b":1,"a":2,"b":3})"), R"({"a":2,"b":3})");
  // Column 0 means that the bracket was only looked at, not consumed. The null refused below has
  // been read in full, hence its column 4.
  EXPECT_EQ(read_error<M>("[]"), "invalid type: sequence, expected a map at line 1 column 0");
  EXPECT_EQ(roundtrip<std::vector<std::optional<std::uint32_t>>>("[1,null, 2]"), "[1,null,2]");
  EXPECT_EQ(read_error<std::vector<std::uint32_t>>("null"),
            "invalid type: null, expected a sequence at line 1 column 4");
  EXPECT_EQ(read_error<std::vector<std::uint32_t>>("[1,\"a\"]"),
            "invalid type: string \"a\", expected u32 at line 1 column 6");
  EXPECT_EQ(json::to_string(std::vector<std::string>{}), "[]");
}

}  // namespace
