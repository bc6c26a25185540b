#pragma once
// Helpers shared by the protocol-buffer unit tests: bytes written as hex text
// and the text of a decode failure.

#include <cctype>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "tzr/proto/wire.hpp"

namespace proto_test {

// "0A 01 72" -> the three bytes; spaces are ignored.
inline tzr::proto::Bytes hex(std::string_view text) {
  tzr::proto::Bytes out;
  int high = -1;
  for (char c : text) {
    if (c == ' ') continue;
    const int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                               : std::toupper(c) - 'A' + 10;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(high * 16 + v));
      high = -1;
    }
  }
  return out;
}

inline std::string to_hex(const tzr::proto::Bytes& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ' ';
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

inline tzr::proto::Bytes concat(tzr::proto::Bytes a, const tzr::proto::Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The display text of the DecodeError that `decode` throws, or "ok".
inline std::string decode_failure(const std::function<void()>& decode) {
  try {
    decode();
  } catch (const tzr::proto::DecodeError& e) {
    return e.display();
  }
  return "ok";
}

}  // namespace proto_test
