// Code-point strings for the pattern machinery: patterns are tokenized and
// indexed by code point, the URL side speaks UTF-8.
#pragma once
#include <string>
#include <string_view>

namespace urlpattern::detail {

// Ill-formed UTF-8 becomes U+FFFD, as a string conversion in a browser would.
std::u32string to_u32(std::string_view utf8);
std::string to_utf8(std::u32string_view text);

inline bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_hex(char32_t c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
inline bool is_ascii_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A group name's code point: ID_Start/ID_Continue plus "$", "_" and the joiners.
bool is_valid_name_code_point(char32_t c, bool first);

}  // namespace urlpattern::detail
