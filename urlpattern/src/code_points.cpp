/*
 * Converts between UTF-8 and code-point strings without reporting failure, and tests name
 * characters through ICU's Unicode properties. Ill-formed input turns into U+FFFD, so a round trip
 * may change it.
 */
#include "code_points.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace urlpattern::detail {

std::u32string to_u32(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
  const auto length = static_cast<int32_t>(utf8.size());
  int32_t i = 0;
  while (i < length) {
    UChar32 c;
    // The macro advances i itself, which is what ends the loop.
    U8_NEXT_OR_FFFD(s, i, length, c);
    out.push_back(static_cast<char32_t>(c));
  }
  return out;
}

std::string to_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    // U8_APPEND_UNSAFE checks nothing, so surrogates and values above 0x10FFFF must be replaced
    // first.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    uint8_t buffer[4];
    int32_t n = 0;
    U8_APPEND_UNSAFE(buffer, n, static_cast<UChar32>(c));
    out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
  }
  return out;
}

bool is_valid_name_code_point(char32_t c, bool first) {
  const auto cp = static_cast<UChar32>(c);
  if (first) return c == U'$' || c == U'_' || u_hasBinaryProperty(cp, UCHAR_ID_START);
  return c == U'$' || c == 0x200C || c == 0x200D || u_hasBinaryProperty(cp, UCHAR_ID_CONTINUE);
}

}  // namespace urlpattern::detail
