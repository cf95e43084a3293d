// The URL parser's UTF-8 helpers: the shared ones of text/.
#pragma once
#include <string>
#include <string_view>

#include "text/text.hpp"

namespace url::detail {

using text::append_utf8;
using text::decode_utf8;
using text::encode_utf8;
using text::is_printable_ascii;
using text::is_valid_utf8;
// The bytes with every malformed sequence replaced by U+FFFD.
inline std::string to_valid_utf8(std::string_view bytes) { return text::lossy_utf8(bytes); }

}  // namespace url::detail
