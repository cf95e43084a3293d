// UTF-8 helpers for the URL parser: decoding with U+FFFD replacement (the
// Encoding Standard's decoder, so malformed input is handled the way a
// browser handles it) and encoding of single code points.
#pragma once
#include <string>
#include <string_view>

namespace url::detail {

std::u32string decode_utf8(std::string_view bytes);
void append_utf8(std::string& out, char32_t cp);
std::string encode_utf8(std::u32string_view cps);
// The bytes with every malformed sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view bytes);
// Whether the bytes hold no malformed sequence (to_valid_utf8 would keep them).
bool is_valid_utf8(std::string_view bytes);
// Whether every byte is in 0x20..0x7F: valid UTF-8 with no control but DEL,
// and so no tab, newline or other line end. The common case, tested fast.
bool is_printable_ascii(std::string_view bytes);

}  // namespace url::detail
