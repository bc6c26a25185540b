// Compact output: string escaping and the float layouts at their thresholds.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tzr/json/json.hpp"

namespace {

// Uses a fresh Writer for each number, so the text returned holds that number and no separator or
// remainder of an earlier one.
std::string f64(double v) {
  tzr::json::Writer w;
  w.f64(v);
  return w.take();
}

// Takes a float on purpose: widened to double, 0.1f would need the digits 0.10000000149011612.
std::string f32(float v) {
  tzr::json::Writer w;
  w.f32(v);
  return w.take();
}

TEST(JsonWriter, Float64Layout) {
  // Plain digits are used from 1e-5 to just below 1e16, with `.0` added to whole numbers so that
  // they stay floats; outside that range an exponent is written. Zero keeps its sign. NaN and the
  // infinities have no JSON number and become null.
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {5, "5.0"},
      {1234, "1234.0"},
      {-1.5, "-1.5"},
      {12.34, "12.34"},
      {0.1, "0.1"},
      {0.001234, "0.001234"},
      {1e-5, "0.00001"},  // smallest magnitude still plain
      {1e-6, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {9999999999999998.0, "9999999999999998.0"},  // largest plain
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.234e33, "1.234e33"},
      {1e20, "1e20"},
      {123456789012345680.0, "1.2345678901234568e17"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {std::nan(""), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(f64(c.value), c.text) << c.text;
  }
}

TEST(JsonWriter, Float32Layout) {
  // The plain range is another one than for doubles: 1e-6 is still written out here but has an
  // exponent as a double, and at the upper end the change comes at 1e13, not 1e16.
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {0.0f, "0.0"},
      {-0.0f, "-0.0"},
      {2.0f, "2.0"},
      {0.1f, "0.1"},
      {0.22f, "0.22"},
      {22.0f, "22.0"},
      {1e-6f, "0.000001"},  // smallest magnitude still plain
      {1e-7f, "1e-7"},
      {1.5e-7f, "1.5e-7"},
      {1e12f, "1000000000000.0"},
      {9999999e6f, "9999999000000.0"},  // largest plain magnitude class
      {1e13f, "1e13"},
      {16777216.0f, "16777216.0"},
      {std::numeric_limits<float>::max(), "3.4028235e38"},
      {std::numeric_limits<float>::infinity(), "null"},
      {std::nanf(""), "null"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(f32(c.value), c.text) << c.text;
  }
}

// Both walks start among the subnormals, where fewer mantissa bits are left. The odd factors keep
// changing the mantissa, so the loops do not just meet round numbers.
TEST(JsonWriter, FloatsReadBackExactly) {
  // Shortest text reads back to the same bits, across magnitudes.
  for (double v = 1e-320; v < 1e300; v *= 7.3) {
    const double back = tzr::json::from_text<double>(f64(v));
    EXPECT_EQ(back, v) << f64(v);
  }
  // The bound keeps infinity out of the loop, which the writer would turn into null.
  for (float v = 1e-40f; v < 1e38f; v *= 3.7f) {
    const float back = tzr::json::from_text<float>(f32(v));
    EXPECT_EQ(back, v) << f32(v);
  }
}

TEST(JsonWriter, StringEscaping) {
  tzr::json::Writer w;
  w.string("\"\\/\b\f\n\r\t\x01\x1f\x7f \xc3\xa9\xf0\x9f\x98\x80");
  EXPECT_EQ(w.str(), "\"\\\"\\\\/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f \xc3\xa9\xf0\x9f\x98\x80\"");
  tzr::json::Writer z;
  // The length is given because the constructor would otherwise stop at the NUL and lose the last
  // two characters.
  z.string(std::string("a\0b", 3));
  EXPECT_EQ(z.str(), "\"a\\u0000b\"");
}

// The size a caller expects only sizes the first buffer: too small, exact,
// too large or none, the text is the same, also when it must grow past the
// reservation many times over.
TEST(JsonWriter, ExpectedSizeLeavesTheTextAlone) {
  std::vector<std::string> names;
  for (int i = 0; i < 3000; ++i) names.push_back("name-" + std::to_string(i) + std::string(i % 40, 'x'));
  const std::string plain = tzr::json::to_string(names);
  // More than 12288 bytes, so a buffer sized for 1 or 100 bytes has to grow a long way before the
  // text is complete.
  ASSERT_GT(plain.size(), 3 * 4096u);
  for (std::size_t expected : {std::size_t{1}, std::size_t{100}, std::size_t{5000}, plain.size(),
                               plain.size() + 1, 4 * plain.size()}) {
    EXPECT_EQ(tzr::json::to_string(names, expected), plain) << expected;
  }
  tzr::json::Writer w;
  // A reservation may also come between writes: what was written stays, and zero is accepted. raw
  // adds the bytes as they are, while string puts quotes around its text.
  w.reserve(3);
  w.raw("ab");
  w.reserve(0);
  w.string(std::string(10000, 'q'));
  EXPECT_EQ(w.str(), "ab\"" + std::string(10000, 'q') + "\"");
}

TEST(JsonWriter, CompactStructure) {
  // The calls state structure and the Writer places the commas. element() goes before each array
  // item, also before a nested object, and key() separates members, so the second key follows the
  // closed array with a comma.
  tzr::json::Writer w;
  w.begin_object();
  w.key("a");
  w.begin_array();
  w.element();
  w.u64(1);
  w.element();
  w.begin_object();
  w.end_object();
  w.element();
  w.i64(-2);
  w.end_array();
  w.key("b");
  w.null();
  w.end_object();
  EXPECT_EQ(w.str(), R"({"a":[1,{},-2],"b":null})");
}

}  // namespace
