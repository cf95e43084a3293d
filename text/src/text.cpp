/*
 * Text helpers that work on UTF-8 bytes: trimming, lower-casing, reading environment variables and
 * quoting script strings. trim walks scalars with the local next_scalar, while quoting and full
 * lower-casing rely on the shared decoder and repair functions. Failures inside ICU fall back to
 * ASCII lower-casing, so callers of to_lower_full get a result either way.
 */
#include "text/text.hpp"

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/os_error.hpp"

namespace text {

namespace {

// Decodes one scalar at s[i]; advances i. Invalid input yields U+FFFD and
// consumes one byte (maximal subpart handling is not needed here).
char32_t next_scalar(std::string_view s, std::size_t& i, bool* ok = nullptr) {
  // Moves on by one byte even on failure, so a loop over next_scalar makes progress on malformed
  // input.
  auto bad = [&]() -> char32_t {
    ++i;
    if (ok) *ok = false;
    return 0xFFFD;
  };
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    ++i;
    return c;
  }
  int len;
  char32_t cp;
  // C0 and C1 could only start overlong forms, and F5 and above would pass U+10FFFF, so none of
  // them is a lead byte.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    cp = c & 0x07;
  } else
    return bad();
  // Must come before the loop, which reads s[i + 1] up to s[i + len - 1] without further bounds
  // checks.
  if (i + len > s.size()) return bad();
  for (int k = 1; k < len; ++k) {
    unsigned char cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) return bad();
    cp = (cp << 6) | (cc & 0x3F);
  }
  // Rejects overlong forms and surrogates: E0 80 80 passes the bit tests but gives cp 0, below
  // 0x800. Two-byte forms need no test, as C2 already gives at least 0x80.
  if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
    return bad();
  i += len;
  return cp;
}

}  // namespace

// Returns a view into s, so the bytes must outlive the result. Malformed bytes decode to U+FFFD,
// which is not white space, and so stop the trimming.
std::string_view trim(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t j = begin;
    if (!is_white_space(next_scalar(s, j))) break;
    begin = j;
  }
  std::size_t end = s.size();
  while (end > begin) {
    // Step back to the start of the last scalar.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    std::size_t j = start;
    // The scalar must end exactly at end. In "a", E2 80 83, 80 the step back lands on E2, a valid
    // space, but its decoding stops one byte short, so the stray 80 is kept.
    if (!is_white_space(next_scalar(s, j)) || j != end) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string to_lower_full(std::string_view utf8) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(ucasemap_open("", 0, &status), ucasemap_close);
  if (U_FAILURE(status)) return ascii_lower(utf8);
  // Repaired first, so that ICU gets well-formed text; the fallbacks use the original bytes
  // instead.
  std::string valid = lossy_utf8(utf8);
  std::string out(valid.size() * 3 + 4, '\0');
  int32_t n = ucasemap_utf8ToLower(map.get(), out.data(), static_cast<int32_t>(out.size()), valid.data(),
                                   static_cast<int32_t>(valid.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    // ICU returns at once when handed a failure status, so it must be reset before the second
    // call. n is then the full length needed, which makes one retry enough.
    status = U_ZERO_ERROR;
    out.assign(static_cast<std::size_t>(n), '\0');
    n = ucasemap_utf8ToLower(map.get(), out.data(), n, valid.data(), static_cast<int32_t>(valid.size()), &status);
  }
  if (U_FAILURE(status)) return ascii_lower(utf8);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// Unset and malformed both give nullopt, while a variable set to nothing gives an empty string.
// The value is copied because a later change to the environment may overwrite what getenv
// returned.
std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  std::string_view sv(v);
  if (!is_valid_utf8(sv)) return std::nullopt;
  return std::string(sv);
}

std::string os_error_text(int errnum) { return base::os_error_text(errnum); }

std::string quote_script_literal(std::string_view utf8) {
  std::string out = "\"";
  out.reserve(utf8.size() + 2);
  auto code_escape = [&](char32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
    out += buf;
  };
  const std::u32string chars = decode_utf8(utf8);
  for (std::size_t i = 0; i < chars.size(); ++i) {
    char32_t c = chars[i];
    switch (c) {
      case 0x00:
        // "\0" before a digit would read as an octal escape (a syntax error
        // in strict code), so that one case takes the code point form.
        if (i + 1 < chars.size() && chars[i + 1] >= '0' && chars[i + 1] <= '9')
          code_escape(c);
        else
          out += "\\0";
        continue;
      case 0x09: out += "\\t"; continue;
      case 0x0A: out += "\\n"; continue;
      case 0x0D: out += "\\r"; continue;
      case 0x22: out += "\\\""; continue;
      case 0x5C: out += "\\\\"; continue;
      // Needs no backslash, as the literal is delimited by double quotes.
      case 0x27: out += '\''; continue;
      default: break;
    }
    if (c > 0x2FF && is_grapheme_extend(c))
      code_escape(c);
    else if (is_printable(c))
      append_utf8(out, c);
    else
      code_escape(c);
  }
  out += '"';
  return out;
}

}  // namespace text
