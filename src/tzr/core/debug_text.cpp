#include "tzr/core/debug_text.hpp"

#include <algorithm>
#include <cstdio>

namespace tzr {
namespace {

// Both ends are inclusive.
struct CodePointRange {
  char32_t first;
  char32_t last;
};
#include "tzr/unicode_tables.inc"

// Writes one to four bytes by size of the code point; U+00E9 becomes C3 A9.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Decodes one UTF-8 sequence at `pos`; malformed bytes decode as U+FFFD one
// byte at a time, so any input renders.
char32_t next_code_point(std::string_view s, std::size_t& pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  auto cont = [&](std::size_t k) -> int {
    // Running off the end counts the same as a byte that is not a continuation, so a cut-off
    // sequence is simply malformed.
    if (pos + k >= s.size()) return -1;
    const auto b = static_cast<unsigned char>(s[pos + k]);
    return (b & 0xC0) == 0x80 ? (b & 0x3F) : -1;
  };
  if (b0 < 0x80) {
    pos += 1;
    return b0;
  }
  int len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    pos += 1;
    return 0xFFFD;
  }
  for (int k = 1; k < len; ++k) {
    const int c = cont(k);
    if (c < 0) {
      // Only the lead byte is skipped, so the bytes after it are looked at again: E2 82 41 yields
      // U+FFFD twice and then "A".
      pos += 1;
      return 0xFFFD;
    }
    cp = (cp << 6) | static_cast<char32_t>(c);
  }
  // Refuses overlong forms, values past the Unicode range and surrogates. C0 80 would give 0,
  // below the two-byte minimum of 0x80, so it is malformed.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    pos += 1;
    return 0xFFFD;
  }
  pos += static_cast<std::size_t>(len);
  return cp;
}

// in_char says which quote encloses the output, and only that one is escaped. The short escapes
// come first, so a tab is written as \t and not by number.
void append_escaped_code_point(std::string& out, char32_t cp, bool in_char) {
  switch (cp) {
    case U'\t': out += "\\t"; return;
    case U'\r': out += "\\r"; return;
    case U'\n': out += "\\n"; return;
    case U'\0': out += "\\0"; return;
    case U'\\': out += "\\\\"; return;
    case U'"':
      out += in_char ? "\"" : "\\\"";
      return;
    case U'\'':
      out += in_char ? "\\'" : "'";
      return;
    default:
      break;
  }
  if (needs_unicode_escape(cp)) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(cp));
    out += buf;
  } else {
    append_utf8(out, cp);
  }
}

}  // namespace

bool needs_unicode_escape(char32_t cp) {
  const auto* end = std::end(kEscapedRanges);
  // Finds the first range starting after cp, so the one before it is the only candidate. This
  // relies on kEscapedRanges being sorted by first and free of overlaps.
  const auto* it = std::upper_bound(std::begin(kEscapedRanges), end, cp,
                                    [](char32_t v, const CodePointRange& r) { return v < r.first; });
  if (it == std::begin(kEscapedRanges)) return false;
  --it;
  return cp <= it->last;
}

void append_debug_escaped(std::string& out, std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Copy runs of plain ASCII at once; they are the common case.
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
      std::size_t end = pos + 1;
      while (end < text.size()) {
        const auto c = static_cast<unsigned char>(text[end]);
        // The same test as the one that began the run. Bytes from 0x80 up stop it too, so a
        // multi-byte sequence reaches the decoder from its lead byte.
        if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') break;
        ++end;
      }
      out.append(text.data() + pos, end - pos);
      pos = end;
      continue;
    }
    append_escaped_code_point(out, next_code_point(text, pos), false);
  }
}

std::string debug_quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  append_debug_escaped(out, text);
  out.push_back('"');
  return out;
}

std::string debug_char(char32_t cp) {
  std::string out = "'";
  append_escaped_code_point(out, cp, true);
  out.push_back('\'');
  return out;
}

}  // namespace tzr
