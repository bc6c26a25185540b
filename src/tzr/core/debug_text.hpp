#pragma once
// Debug forms of texts and characters as they appear inside error messages
// and message renderings: quoted, with escapes for what would not show.

#include <string>
#include <string_view>

namespace tzr {

// True for a code point that debug text writes as \u{...}: not printable,
// or a mark that extends the character before it.
bool needs_unicode_escape(char32_t cp);

// `text` (UTF-8) between double quotes; `"` and `\` escaped, `'` kept.
std::string debug_quoted(std::string_view text);
// Appends the escaped body of `text` without the quotes.
void append_debug_escaped(std::string& out, std::string_view text);
// One character between single quotes; `'` escaped, `"` kept.
std::string debug_char(char32_t cp);

}  // namespace tzr
