/*
 * Checks the exact wording of hex decoding errors, of the error types' display texts and of quoted
 * debug strings. A helper turns the outcome of a decode into a string, so one table can hold
 * accepted and refused inputs. Further tests cover the debug form of the hex error, the conversion
 * of bytes in both directions and the escaping rules for characters. The tests share no state and
 * can run in any order.
 */
#include <gtest/gtest.h>

#include "tzr/core/debug_text.hpp"
#include "tzr/core/error.hpp"
#include "tzr/core/hex.hpp"

namespace {

// A given size is counted in decoded bytes, not digits, and selects decode_exact. Exceptions other
// than HexError are not caught and fail the test.
std::string hex_error_text(std::string_view text, std::optional<std::size_t> size = {}) {
  try {
    if (size) {
      tzr::hex::decode_exact(text, *size);
    } else {
      tzr::hex::decode(text);
    }
  } catch (const tzr::hex::HexError& e) {
    return e.to_compile_error().message();
  }
  return "ok";
}

TEST(Hex, ErrorTexts) {
  struct Case {
    std::string_view text;
    std::optional<std::size_t> size;
    std::string expected;
  };
  // An odd length is reported before a wrong size, as "001" with size 3 shows. "0011" is two
  // bytes, not three. The 0x7f literal is split in two because a hex escape would otherwise
  // swallow the 0 after it.
  const Case cases[] = {
      {"0g", {}, "Invalid character 'g' at position 1"},
      {"abc", {}, "Odd number of digits"},
      {"ag1", {}, "Odd number of digits"},  // length is judged before digits
      {"zz00", {}, "Invalid character 'z' at position 0"},
      {"00'0", {}, "Invalid character '\\'' at position 2"},
      {"0\n", {}, "Invalid character '\\n' at position 1"},
      {"\x7f" "0", {}, "Invalid character '\\u{7f}' at position 0"},
      // A non-ASCII byte shows as the character with that code point.
      {"\xc3\xa9", {}, "Invalid character '\xc3\x83' at position 0"},
      {"0011", 3, "Invalid string length"},
      {"001", 3, "Odd number of digits"},
      {"00gg", 2, "Invalid character 'g' at position 2"},
      {"00ff", 2, "ok"},
      {"", {}, "ok"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hex_error_text(c.text, c.size), c.expected) << c.text;
  }
}

TEST(Hex, DebugForms) {
  EXPECT_EQ((tzr::hex::HexError{tzr::hex::HexError::Kind::OddLength}).debug(), "OddLength");
  EXPECT_EQ((tzr::hex::HexError{tzr::hex::HexError::Kind::InvalidStringLength}).debug(),
            "InvalidStringLength");
  try {
    tzr::hex::decode("0g");
    FAIL() << "expected an error";
  } catch (const tzr::hex::HexError& e) {
    EXPECT_EQ(e.debug(), "InvalidHexCharacter { c: 'g', index: 1 }");
  }
}

TEST(Hex, RoundTrip) {
  const std::vector<std::uint8_t> bytes = {0x00, 0x7f, 0x80, 0xff, 0x12};
  EXPECT_EQ(tzr::hex::encode(bytes), "007f80ff12");
  // Decoding takes digits of either case, while encoding writes lower case.
  EXPECT_EQ(tzr::hex::decode("007F80fF12"), bytes);
}

TEST(Errors, DisplayTexts) {
  EXPECT_EQ(tzr::CompileError("").display(), "");
  EXPECT_EQ(tzr::VerificationError::encode_failed(tzr::CompileError("x")).display(),
            "encoding to encoded type failed: x");
  EXPECT_EQ(tzr::VerificationError::message("y").display(), "y");
}

TEST(DebugText, Escapes) {
  EXPECT_EQ(tzr::debug_quoted("a\"b\\c\nd'e\t\r"), "\"a\\\"b\\\\c\\nd'e\\t\\r\"");
  // The length is passed explicitly because the leading NUL would otherwise end the view at once.
  EXPECT_EQ(tzr::debug_quoted(std::string_view("\0\x1b\x7f", 3)), "\"\\0\\u{1b}\\u{7f}\"");
  // Printable non-ASCII stays; a combining mark, a format character and a
  // non-space separator are escaped.
  EXPECT_EQ(tzr::debug_quoted("\xc3\xa9\xe2\x82\xac"), "\"\xc3\xa9\xe2\x82\xac\"");
  EXPECT_EQ(tzr::debug_quoted("e\xcc\x81"), "\"e\\u{301}\"");
  EXPECT_EQ(tzr::debug_quoted("\xe2\x80\x8b"), "\"\\u{200b}\"");
  EXPECT_EQ(tzr::debug_quoted("\xc2\xa0 "), "\"\\u{a0} \"");
  // Only the delimiter in use is escaped: a double quote stays bare between single quotes, just as
  // the single quote did in the string above.
  EXPECT_EQ(tzr::debug_char(U'"'), "'\"'");
}

}  // namespace
