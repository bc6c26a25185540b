// The enclave specification record and the Base64 step of its attestation.

#include <gtest/gtest.h>

#include <string>

#include "json_test_util.hpp"
#include "tzr/core/base64.hpp"
#include "tzr/elements/enclave_specification.hpp"

namespace {

namespace json = tzr::json;
using json_test::read_error;
using json_test::roundtrip;
using json_test::value_error;
using tzr::EnclaveSpecification;
using tzr::EnclaveSpecificationV0;

struct Case {
  std::string text;
  std::string expected;
};

// The roundtrip cases read a text and write it back, so the expected string fixes the written
// form: members come out as id, attestationProtoBase64, workerProtocol even when the input starts
// with workerProtocol.
TEST(EnclaveSpecification, Forms) {
  const std::string canonical = R"({"id":"a","attestationProtoBase64":"AA==","workerProtocol":2})";
  EXPECT_EQ(roundtrip<EnclaveSpecification>(R"({"workerProtocol":2,"id":"a","attestationProtoBase64":"AA=="})"),
            canonical);
  // Without names the position decides the field, so "a" is the id, "AA==" the attestation and 2
  // the protocol. The result is still written as an object.
  EXPECT_EQ(roundtrip<EnclaveSpecification>(R"(["a","AA==",2])"), canonical);
  // The unknown member x is skipped whole, nested array and object included, and leaves no trace
  // in the output.
  EXPECT_EQ(roundtrip<EnclaveSpecification>(
                R"({"x":{"y":[1,2,{"z":null}]},"id":"a","attestationProtoBase64":"AA==","workerProtocol":2})"),
            canonical);
  // Empty strings are accepted for both text fields, and 4294967295 is the largest value a u32
  // holds. One more, 4294967296, is refused in the Errors test.
  EXPECT_EQ(roundtrip<EnclaveSpecification>(R"(["","",4294967295])"),
            R"({"id":"","attestationProtoBase64":"","workerProtocol":4294967295})");
  // The data lab update reads a whole text with whitespace around it.
  const auto spec = tzr::read_enclave_specification_from_json_text<EnclaveSpecification>(" \n" + canonical + "\n ");
  EXPECT_EQ(spec.worker_protocol, 2u);
  EXPECT_EQ(json::to_string(std::vector<EnclaveSpecification>{spec, spec}), "[" + canonical + "," + canonical + "]");
}

// The column tells how far the reader had got. A missing field is noticed at the closing brace,
// and for {} the first one in field order is named. A duplicate is noticed at the end of the
// second key, column 14 for the repeated id, before its value is read. Names are case-sensitive,
// so "ID" counts as unknown and id is missing. In the array form a fourth element stops the reader
// right at it, at column 12.
TEST(EnclaveSpecification, Errors) {
  const Case cases[] = {
      {"{}", "missing field `id` at line 1 column 2"},
      {R"({"ID":"a","attestationProtoBase64":"","workerProtocol":1})", "missing field `id` at line 1 column 57"},
      {R"({"id":"a","workerProtocol":1})", "missing field `attestationProtoBase64` at line 1 column 29"},
      {R"({"id":"a","id":"a","attestationProtoBase64":"","workerProtocol":1})",
       "duplicate field `id` at line 1 column 14"},
      {R"({"workerProtocol":1,"workerProtocol":1})", "duplicate field `workerProtocol` at line 1 column 36"},
      {"[]", "invalid length 0, expected struct EnclaveSpecification with 3 elements at line 1 column 2"},
      {R"(["a"])", "invalid length 1, expected struct EnclaveSpecification with 3 elements at line 1 column 5"},
      {R"(["a","b"])", "invalid length 2, expected struct EnclaveSpecification with 3 elements at line 1 column 9"},
      {R"(["a","b",1,2])", "trailing characters at line 1 column 12"},
      {R"(["a","b",1,])", "trailing comma at line 1 column 12"},
      {"null", "invalid type: null, expected struct EnclaveSpecification at line 1 column 4"},
      {R"(["a","b",4294967296])", "invalid value: integer `4294967296`, expected u32 at line 1 column 19"},
      {R"(["a","b",-1])", "invalid value: integer `-1`, expected u32 at line 1 column 11"},
      {R"(["a","b",1.0])", "invalid type: floating point `1.0`, expected u32 at line 1 column 12"},
      {R"(["a","b","1"])", "invalid type: string \"1\", expected u32 at line 1 column 12"},
      {R"({"id":"a","attestationProtoBase64":"","workerProtocol":1} x)", "trailing characters at line 1 column 59"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_error<EnclaveSpecification>(c.text), c.expected) << c.text;
  }
  // V0 is a record of its own, and its messages carry its own name instead of
  // EnclaveSpecification.
  EXPECT_EQ(read_error<EnclaveSpecificationV0>("true"),
            "invalid type: boolean `true`, expected struct EnclaveSpecificationV0 at line 1 column 4");
  EXPECT_EQ(read_error<EnclaveSpecificationV0>("[]"),
            "invalid length 0, expected struct EnclaveSpecificationV0 with 3 elements at line 1 column 2");
  // From a buffered value a surplus element is an invalid length.
  EXPECT_EQ(value_error<EnclaveSpecificationV0>(R"(["a","b",1,2])"),
            "invalid length 4, expected 3 elements in sequence");
  // Errors from a buffered value carry no line and column, since the text has already been
  // consumed. The field named is again the first one missing, here the one after id.
  EXPECT_EQ(value_error<EnclaveSpecification>(R"({"id":"a"})"), "missing field `attestationProtoBase64`");
}

// Padding may be complete, partial or absent, but an equals sign is refused when data follows it
// or too few characters precede it. Bits left over after the last full byte must be zero: "AB"
// gives 12 bits, of which 8 form a byte, and the remaining 0001 from B is refused, naming its
// character code 66 and its offset 1.
TEST(Base64, DecodeAndErrors) {
  struct B64Case {
    std::string text;
    std::string expected;  // hex of the bytes, or the error text
  };
  // Five characters leave one over, and 6 bits cannot form a byte. "\nAAAA" reports that remainder
  // although it starts with an invalid byte, while "AAAA\n", where the invalid byte is the one
  // left over, reports the byte. The characters - and _ of the URL-safe alphabet are refused.
  const B64Case cases[] = {
      {"", ""},
      {"AA==", "00"},
      {"AA=", "00"},
      {"AA", "00"},
      {"AAA=", "0000"},
      {"AAA", "0000"},
      {"aGVsbG8=", "68656c6c6f"},
      {"aGVsbG8", "68656c6c6f"},
      {"aGVsbG8gd29ybGQh", "68656c6c6f20776f726c6421"},
      {"+/+/", "fbffbf"},
      {"AB", "Invalid last symbol 66, offset 1."},
      {"AAB=", "Invalid last symbol 66, offset 2."},
      {"A", "Encoded text cannot have a 6-bit remainder."},
      {"AAAAA", "Encoded text cannot have a 6-bit remainder."},
      {"\nAAAA", "Encoded text cannot have a 6-bit remainder."},
      {"AAAA\n", "Invalid byte 10, offset 4."},
      {"QQ==QQ==", "Invalid byte 61, offset 2."},
      {"AAAA\nAAA", "Invalid byte 10, offset 4."},
      {"AA-A", "Invalid byte 45, offset 2."},
      {"AA_A", "Invalid byte 95, offset 2."},
      {"A===", "Invalid byte 61, offset 1."},
      {"AA=A", "Invalid byte 61, offset 2."},
      {"=AAA", "Invalid byte 61, offset 0."},
      {"AAAAAAAAAAAA=AAAAAAA", "Invalid byte 61, offset 12."},
      {"AAAAAAAAAAAAAAAAAAAAAA*A", "Invalid byte 42, offset 22."},
  };
  for (const auto& c : cases) {
    // Holds either the decoded bytes as hex or the error text, so a single comparison covers rows
    // that succeed and rows that fail.
    std::string got;
    try {
      const auto bytes = tzr::base64::decode(c.text);
      static constexpr char kHex[] = "0123456789abcdef";
      for (auto b : bytes) {
        got += kHex[b >> 4];
        got += kHex[b & 15];
      }
    } catch (const tzr::base64::Base64Error& e) {
      got = e.display();
    }
    EXPECT_EQ(got, c.expected) << c.text;
  }
  // Lengths 0 to 39 reach each remainder modulo 3, and so each amount of padding, with several
  // full groups before it. The fill wraps past 255, as at i = 7, where 270 becomes 14, so high and
  // low byte values both occur.
  for (std::size_t n = 0; n < 40; ++n) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
    EXPECT_EQ(tzr::base64::decode(tzr::base64::encode(bytes)), bytes);
  }
}

// Both wrappers turn the decoder's error into a CompileError and put their own prefix before its
// text; only the data science one names the specification, here e1. FAIL() is reached only when
// nothing was thrown.
TEST(Base64, AttestationMessages) {
  try {
    tzr::decode_attestation_bytes_for_media("AB");
    FAIL();
  } catch (const tzr::CompileError& e) {
    EXPECT_EQ(e.message(), "Failed to decode attestation specification: Invalid last symbol 66, offset 1.");
  }
  try {
    tzr::decode_attestation_bytes_for_data_science("e1", "AB");
    FAIL();
  } catch (const tzr::CompileError& e) {
    EXPECT_EQ(e.message(), "Failed to decode base64 attestation spec 'e1': Invalid last symbol 66, offset 1.");
  }
  // Missing padding is tolerated through the wrapper too: "AA" is 12 zero bits, which give one
  // zero byte.
  EXPECT_EQ(tzr::decode_attestation_bytes_for_media("AA"), std::vector<std::uint8_t>{0});
}

}  // namespace
