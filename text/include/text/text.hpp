// Text helpers shared by every layer: Unicode classes (Unicode 17.0 data),
// trimming, UTF-8, environment reads and the system's error text.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace text {

// Unicode 17.0 classes from the generated tables.
bool is_white_space(char32_t c);      // White_Space property
bool is_grapheme_extend(char32_t c);  // Grapheme_Extend property
// Printable: general category not Cc, Cf, Cs, Co, Cn, Zl, Zp or Zs (U+0020 is printable).
bool is_printable(char32_t c);

// Trims White_Space characters at both ends of valid UTF-8 text.
std::string_view trim(std::string_view utf8);

bool is_valid_utf8(std::string_view bytes);
// Invalid sequences become U+FFFD.
std::string lossy_utf8(std::string_view bytes);
// Decodes valid UTF-8 (invalid sequences decode as U+FFFD).
std::u32string decode_utf8(std::string_view utf8);
void append_utf8(std::string& out, char32_t c);
std::string encode_utf8(std::u32string_view scalars);
// Whether every byte is in 0x20..0x7F (so valid UTF-8 without line ends).
bool is_printable_ascii(std::string_view bytes);

// Full Unicode lower-case mapping (locale-independent).
std::string to_lower_full(std::string_view utf8);
std::string ascii_lower(std::string_view s);

// An environment variable read as text: nullopt when unset or not valid UTF-8.
std::optional<std::string> env_text(const char* name);

// The C library's message for errnum, then " (os error N)".
std::string os_error_text(int errnum);

// quote_script_literal: a double-quoted script string literal with backslash
// escapes and \u{hex} escapes for non-printable and Grapheme_Extend characters.
std::string quote_script_literal(std::string_view utf8);

}  // namespace text
