// The reader's syntax errors, scalar conversions and the positions it reports.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json_test_util.hpp"
#include "tzr/json/json.hpp"

namespace {

using json_test::read_error;
using tzr::json::Value;

// One table row: the input and the exact text read_error should return for it, where "ok" stands
// for a read without an error. Both parts are built from literals, so bytes such as \xff go
// through as written, but an embedded NUL would cut the row short.
struct Case {
  std::string text;
  std::string expected;
};

TEST(JsonReader, SyntaxErrorsWithPositions) {
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"x", "expected value at line 1 column 1"},
      {"\n\n  x", "expected value at line 3 column 3"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{1:1}", "key must be a string at line 1 column 2"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"\"ab", "EOF while parsing a string at line 1 column 3"},
      {"\"a\\x\"", "invalid escape at line 1 column 4"},
      {"\"\\u00", "EOF while parsing a string at line 1 column 5"},
      {"\"\\u00g0\"", "invalid escape at line 1 column 6"},
      {"\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\uD800x\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\uD800\\n\"", "unexpected end of hex escape at line 1 column 9"},
      {"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"a\x01\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-x", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+x", "invalid number at line 1 column 4"},
      {"1e400", "number out of range at line 1 column 5"},
      {"-1e400", "number out of range at line 1 column 6"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"[]x", "trailing characters at line 1 column 3"},
      // Invalid UTF-8 in a kept string is refused after its closing quote.
      {"\"\xff\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 5"},
  };
  // The whole message is compared, so a changed wording fails as well as a changed position. The
  // input is added to the failure text because the rows carry no other label.
  for (const auto& c : cases) {
    EXPECT_EQ(read_error<Value>(c.text), c.expected) << c.text;
  }
}

// The empty row of the table above cannot stand in for this one: a std::string without characters
// still points at a terminator, while this view's data pointer is null.
TEST(JsonReader, EmptyTextWithoutABuffer) {
  // A default string_view has no buffer; locating the error must not read it.
  EXPECT_EQ(read_error<Value>(std::string_view{}), "EOF while parsing a value at line 1 column 0");
}

// The record knows only `id`, so the value of `x` is checked and dropped. Some messages differ
// from those for a kept value: a skipped `[1,]` gives "expected value" at the bracket where a kept
// one gives "trailing comma".
TEST(JsonReader, SkippedValuesAreCheckedForSyntaxOnly) {
  // The schema lists the members the reader stores, which makes `x` an unknown key here. The
  // struct is local to the test, so another test can declare its own Rec without a clash.
  struct Rec {
    std::string id;
    static constexpr auto json_schema() {
      return tzr::json::record("Rec", tzr::json::field("id", &Rec::id));
    }
  };
  // The rows that fail also leave out `id`. They show that a syntax error in a skipped value is
  // reported as soon as it is met, before the absent field can be noticed.
  const Case cases[] = {
      // Invalid UTF-8 and any escapes inside a skipped value pass.
      {"{\"x\":\"\xff\\uDC00\",\"id\":\"a\"}", "ok"},
      {"{\"x\":[1,{\"y\":[true,null,-0.5e3]}],\"id\":\"a\"}", "ok"},
      {"{\"x\":[1,]}", "expected value at line 1 column 9"},
      {"{\"x\":{\"a\":1,}}", "key must be a string at line 1 column 13"},
      {"{\"x\":[1 2]}", "expected `,` or `]` at line 1 column 9"},
      {"{\"x\":{\"a\" 1}}", "expected `:` at line 1 column 11"},
      {"{\"x\":[1", "EOF while parsing a list at line 1 column 7"},
      {"{\"x\":1.}", "invalid number at line 1 column 8"},
      {"{\"x\":\"a\x01\"}", "control character (\\u0000-\\u001F) found while parsing a string at "
                            "line 1 column 7"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_error<Rec>(c.text), c.expected) << c.text;
  }
}

TEST(JsonReader, StringsUnescape) {
  EXPECT_EQ(tzr::json::from_text<std::string>(R"("a\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00")"),
            "a\"\\/\b\f\n\r\t\xc3\xa9\xf0\x9f\x98\x80");
  // Text that is UTF-8 already is kept byte for byte, here a character of three bytes.
  EXPECT_EQ(tzr::json::from_text<std::string>("\"\xe2\x82\xac\""), "\xe2\x82\xac");
}

// The wording tells two refusals apart. A whole number outside the target's range is an invalid
// value; a number with a fraction or an exponent is a floating point, hence an invalid type, even
// when it is whole, as `1.0` and `1e3` are.
TEST(JsonReader, IntegersKeepWidthAndSign) {
  // `-0` counts as a floating point because an integer could not keep its sign. Scalars are
  // refused after their last byte, so `null` gives column 4, while an array or object is refused
  // with column 0.
  const Case u32_cases[] = {
      {"4294967295", "ok"},
      {"4294967296", "invalid value: integer `4294967296`, expected u32 at line 1 column 10"},
      {"-1", "invalid value: integer `-1`, expected u32 at line 1 column 2"},
      {"1.0", "invalid type: floating point `1.0`, expected u32 at line 1 column 3"},
      {"1e3", "invalid type: floating point `1000.0`, expected u32 at line 1 column 3"},
      {"-0", "invalid type: floating point `-0.0`, expected u32 at line 1 column 2"},
      {"\"1\"", "invalid type: string \"1\", expected u32 at line 1 column 3"},
      {"null", "invalid type: null, expected u32 at line 1 column 4"},
      {"true", "invalid type: boolean `true`, expected u32 at line 1 column 4"},
      {"[1]", "invalid type: sequence, expected u32 at line 1 column 0"},
      {"{}", "invalid type: map, expected u32 at line 1 column 0"},
  };
  for (const auto& c : u32_cases) {
    EXPECT_EQ(read_error<std::uint32_t>(c.text), c.expected) << c.text;
  }
  // The largest 64-bit value stays an integer. One more, 2^64, no longer fits and is read as a
  // double, so the message calls it a floating point and prints its shortest digits filled up with
  // zeros.
  EXPECT_EQ(tzr::json::from_text<std::uint64_t>("18446744073709551615"), UINT64_MAX);
  EXPECT_EQ(read_error<std::uint64_t>("18446744073709551616"),
            "invalid type: floating point `18446744073709552000.0`, expected u64 at line 1 column "
            "20");
  // The lowest int64_t has no positive counterpart, so digits read as a signed number and negated
  // afterwards would overflow here. The same digits without the minus fit an unsigned 64-bit
  // integer, and the next check refuses them by value, not by type.
  EXPECT_EQ(tzr::json::from_text<std::int64_t>("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(read_error<std::int64_t>("9223372036854775808"),
            "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 19");
  EXPECT_EQ(read_error<std::int8_t>("-129"),
            "invalid value: integer `-129`, expected i8 at line 1 column 4");
}

TEST(JsonReader, FloatsReadAnyNumber) {
  // A float target takes whole numbers as well, with or without a sign, although an integer target
  // refuses `5.0`-like text.
  EXPECT_EQ(tzr::json::from_text<double>("5"), 5.0);
  EXPECT_EQ(tzr::json::from_text<double>("-5"), -5.0);
  EXPECT_EQ(tzr::json::from_text<double>("0.1"), 0.1);
  // Underflow and overflow are treated differently: 1e-400 lies below the smallest double and
  // reads as zero, while 1e400 is refused as out of range in the syntax table.
  EXPECT_EQ(tzr::json::from_text<double>("1e-400"), 0.0);
  // This is the smallest normal double, at the border to the subnormal range, where a small
  // rounding mistake would show.
  EXPECT_EQ(tzr::json::from_text<double>("2.2250738585072014e-308"), 2.2250738585072014e-308);
  // Correct rounding of a long mantissa.
  EXPECT_EQ(tzr::json::from_text<double>("9007199254740993"), 9007199254740992.0);
  EXPECT_EQ(tzr::json::from_text<float>("0.1"), 0.1f);
  // 2^24 + 1 has no float. It lies midway between 16777216 and 16777218 and goes to the one with
  // the even mantissa.
  EXPECT_EQ(tzr::json::from_text<float>("16777217"), 16777216.0f);
  // A 32-bit float that would be infinite cannot be written back: refused.
  EXPECT_EQ(read_error<float>("1e39"),
            "invalid value: floating point `1000000000000000000000000000000000000000.0`, expected f32 at line 1 column 4");
  EXPECT_EQ(read_error<float>("\"x\""),
            "invalid type: string \"x\", expected f32 at line 1 column 3");
  EXPECT_EQ(read_error<double>("true"),
            "invalid type: boolean `true`, expected f64 at line 1 column 4");
}

TEST(JsonReader, ValueKeepsNumberKindsAndRepeatedKeys) {
  // An object is held as a list of pairs in input order, so both `a` members stay and the text
  // written back equals the input. The three numbers come back as unsigned, signed and floating,
  // which as_signed and as_float rely on below.
  const Value v = tzr::json::from_text<Value>(R"({"a":1,"a":-2,"b":1.5,"c":[null,true,"x"]})");
  const auto& o = v.as_object();
  // An assertion and not an expectation, since the lines below index the list and would read past
  // its end if it were shorter.
  ASSERT_EQ(o.size(), 4u);
  EXPECT_EQ(o[0].second.kind(), Value::Kind::Unsigned);
  EXPECT_EQ(o[1].first, "a");
  EXPECT_EQ(o[1].second.as_signed(), -2);
  EXPECT_EQ(o[2].second.as_float(), 1.5);
  EXPECT_EQ(tzr::json::to_string(v), R"({"a":1,"a":-2,"b":1.5,"c":[null,true,"x"]})");
}

TEST(JsonReader, BytesBehaveAsText) {
  const std::string text = R"({"a":["x",1]})";
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  EXPECT_EQ(tzr::json::from_bytes<Value>(bytes), tzr::json::from_text<Value>(text));
  // 0xC3 opens a two-byte sequence, but the quote follows in place of the second byte. The string
  // still ends at that quote, and the bytes are refused there, at column 3.
  const std::vector<std::uint8_t> bad = {'"', 0xC3, '"'};
  try {
    tzr::json::from_bytes<std::string>(bad);
    // Reached only when the read did not throw; without it an accepted string would pass
    // unnoticed.
    FAIL();
  } catch (const tzr::json::Error& e) {
    EXPECT_EQ(e.display(), "invalid unicode code point at line 1 column 3");
  }
}

TEST(JsonReader, ErrorForms) {
  const tzr::json::Error positioned("expected value", 1, 10);
  EXPECT_EQ(positioned.display(), "expected value at line 1 column 10");
  EXPECT_EQ(positioned.debug(), "Error(\"expected value\", line: 1, column: 10)");
  EXPECT_EQ(positioned.to_compile_error().message(), "expected value at line 1 column 10");
  // An error made without a position shows its bare description, while debug still prints both
  // numbers, as zero.
  const tzr::json::Error writer_error("key must be a string");
  EXPECT_EQ(writer_error.display(), "key must be a string");
  EXPECT_EQ(writer_error.debug(), "Error(\"key must be a string\", line: 0, column: 0)");
  // The description is debug-quoted.
  EXPECT_EQ(tzr::json::Error("missing field `a\"b`", 2, 3).debug(),
            "Error(\"missing field `a\\\"b`\", line: 2, column: 3)");
  EXPECT_EQ(read_error<std::string>("5"),
            "invalid type: integer `5`, expected a string at line 1 column 1");
  EXPECT_EQ(read_error<std::string>("\"a\\nb\\u0001\"  x"), "trailing characters at line 1 column 15");
  try {
    tzr::json::from_text<bool>("\"a\\nb\\u0001\"");
  } catch (const tzr::json::Error& e) {
    EXPECT_EQ(e.description(), "invalid type: string \"a\\nb\\u{1}\", expected a boolean");
  }
}

TEST(JsonReader, NestingLimit) {
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  // 127 open arrays are accepted. With 128 the error falls on the 128th bracket itself, before the
  // reader enters it.
  EXPECT_EQ(read_error<Value>(nested(127)), "ok");
  EXPECT_EQ(read_error<Value>(nested(128)), "recursion limit exceeded at line 1 column 128");
  std::string objects;
  // Objects count towards the same limit. Each opening adds five bytes, so the 128th brace is at
  // 127 * 5 + 1 = 636, the column expected below.
  for (int i = 0; i < 128; ++i) objects += "{\"a\":";
  objects += "1";
  objects += std::string(128, '}');
  EXPECT_EQ(read_error<Value>(objects), "recursion limit exceeded at line 1 column 636");

  // Values that are skipped do not count, at any depth, without recursion.
  struct Rec {
    std::string id;
    static constexpr auto json_schema() {
      return tzr::json::record("Rec", tzr::json::field("id", &Rec::id));
    }
  };
  // A skipper that called itself for each level would exhaust the stack on a million brackets. In
  // the unclosed form below, the eight bytes up to the colon plus the million give column 1000008.
  const std::string deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');
  EXPECT_EQ(read_error<Rec>("{\"skip\":" + deep + ",\"id\":\"a\"}"), "ok");
  // A huge unclosed document fails cleanly.
  EXPECT_EQ(read_error<Rec>("{\"skip\":" + std::string(1'000'000, '[')),
            "EOF while parsing a list at line 1 column 1000008");
  // A kept value stops at the limit, so the rest of the text does not matter.
  EXPECT_EQ(read_error<Value>(std::string(1'000'000, '[')),
            "recursion limit exceeded at line 1 column 128");
}

}  // namespace

namespace {

// Floats in messages are written out in full, never with an exponent.
TEST(JsonErrors, FloatsInMessagesHaveNoExponent) {
  // The messages have a layout of their own: the writer puts 1e-7 and other extreme values with an
  // exponent, while here the digits are spelled out and a whole number gets `.0`, as 12.5e1
  // becomes 125.0.
  const std::pair<const char*, const char*> cases[] = {
      {"1e-7", "invalid type: floating point `0.0000001`, expected u32 at line 1 column 4"},
      {"-2.5", "invalid type: floating point `-2.5`, expected u32 at line 1 column 4"},
      {"12.5e1", "invalid type: floating point `125.0`, expected u32 at line 1 column 6"},
      {"1.5e20", "invalid type: floating point `150000000000000000000.0`, expected u32 at line 1 column 6"},
  };
  for (const auto& [text, expected] : cases) {
    try {
      tzr::json::from_text<std::uint32_t>(text);
      // Records a failure but goes on, so the remaining rows are still tried.
      ADD_FAILURE() << text << " was accepted";
    } catch (const tzr::json::Error& e) {
      EXPECT_EQ(e.display(), expected) << text;
    }
  }
}

// Member names are matched with word loads that overlap for lengths that are
// no multiple of the word: a byte changed anywhere, at every length across the
// load widths, must break the match, and a prefix never matches.
// Whitespace of every kind, in every gap between tokens, reads the same as
// compact text; a gap that only the compact form handles would drop a value
// or report a wrong position.
TEST(JsonReader, WhitespaceInEveryGap) {
  using Doc = std::map<std::string, std::vector<std::optional<bool>>>;
  // Joined, the 14 tokens are `{"a":[true,null],"b":[]}`. They have 15 gaps, counting the one
  // before the first token and the one after the last.
  const std::vector<std::string> tokens = {"{", "\"a\"", ":", "[", "true", ",", "null", "]",
                                           ",", "\"b\"", ":", "[", "]", "}"};
  std::string compact;
  for (const auto& t : tokens) compact += t;
  const Doc expected = tzr::json::from_text<Doc>(compact);
  // Makes sure the compact text was read with both elements. The loop below compares against this
  // value, so a loss here would be repeated there without being seen.
  ASSERT_EQ(expected.at("a").size(), 2u);
  for (const std::string ws : {" ", "\n", "\t", "\r", " \n\t\r "}) {
    for (std::size_t gap = 0; gap <= tokens.size(); ++gap) {
      std::string text;
      for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (i == gap) text += ws;
        text += tokens[i];
      }
      // The inner loop inserts before a token, so it cannot reach the gap after the last one.
      if (gap == tokens.size()) text += ws;
      EXPECT_EQ(tzr::json::from_text<Doc>(text), expected) << text;
    }
  }
  // A gap before the colon, then something else where the colon belongs.
  EXPECT_EQ(read_error<Doc>("{\"a\" \n :[]}"), "ok");
  EXPECT_EQ(read_error<Doc>("{\"a\"\n  ;[]}"), "expected `:` at line 2 column 3");
  EXPECT_EQ(read_error<Doc>("{\"a\" "), "EOF while parsing an object at line 1 column 5");
  EXPECT_EQ(read_error<Doc>("{\"a\""), "EOF while parsing an object at line 1 column 4");
  // A control byte is no whitespace.
  EXPECT_EQ(read_error<Doc>("{\"a\":\x0b[]}"), "expected value at line 1 column 6");
}

TEST(JsonReader, NameMatchingSeesEveryByte) {
  const std::string source = "abcdefghijklmnopqrstuvwx";
  // Lengths run from 0 to 24, so each remainder of a word size up to 16 bytes occurs.
  for (std::size_t n = 0; n <= source.size(); ++n) {
    const std::string name = source.substr(0, n);
    std::string read = name;  // another buffer, as a key read from the input
    EXPECT_TRUE(tzr::json::same_name(name, read)) << n;
    for (std::size_t i = 0; i < n; ++i) {
      std::string changed = read;
      // The source holds lower-case letters alone, so this byte differs from whatever it replaces.
      changed[i] = '#';
      EXPECT_FALSE(tzr::json::same_name(name, changed)) << n << " at " << i;
    }
    // At length 0 the count would wrap to the largest size_t, substr would return the empty
    // string, and the names would match.
    if (n > 0) EXPECT_FALSE(tzr::json::same_name(name, read.substr(0, n - 1))) << n;
  }
}

}  // namespace
