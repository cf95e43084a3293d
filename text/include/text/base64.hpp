// Standard base64 (RFC 4648 alphabet) decoding, in the two readings the
// shell needs. Pure and thread-safe.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace text {

enum class Base64 {
  // What a program wrote: the alphabet only, then any number of "=".
  Strict,
  // What a page may send: tab, LF, CR and space are skipped and the first
  // "=" ends the text.
  Lenient,
};

// The most bytes that text of this size can decode to.
constexpr std::size_t base64_decoded_bound(std::size_t text_size) { return text_size / 4 * 3 + 3; }

// Decodes into out, which holds at least base64_decoded_bound(text.size())
// bytes; gives the number of bytes written, or nothing when a byte is not
// allowed. Trailing bits short of a byte are dropped.
std::optional<std::size_t> decode_base64_into(std::string_view text, Base64 reading, char* out);

// The same into a new string.
std::optional<std::string> decode_base64(std::string_view text, Base64 reading);

// Standard base64 with "=" padding, as a page's btoa writes it.
std::string encode_base64(std::string_view bytes);

}  // namespace text
