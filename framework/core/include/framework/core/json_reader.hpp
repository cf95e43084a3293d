// A fast JSON reader for bridge messages: large calls carry megabytes of
// text, which a general-purpose reader takes tens of milliseconds to read.
// Values mean what the page's JSON.stringify wrote: integers of any size are
// numbers (beyond 64 bits they read as floating point), a whole number below
// 2^64 written as floating point reads as that integer, and a lone surrogate
// escape reads as U+FFFD.
#pragma once
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "framework/json.hpp"

namespace fw {

// The deepest nesting the reader takes.
inline constexpr int kMaxJsonDepth = 256;
// The failure text for nesting beyond it.
inline constexpr const char* kTooDeep = "nested more than 256 levels deep";

// The JSON value of text, or an error text. Thread-safe.
base::Result<Json> read_json(std::string_view text);
// The same for the bytes of text from offset on, without a copy: grows
// text's capacity for the reader's padding (its size and bytes stay).
base::Result<Json> read_json_in_place(std::string& text, std::size_t offset = 0);

// Where nesting first goes beyond limit: the top-level member holding it
// ("" when the top level is not an object); nullopt when it never does.
// Reads text byte by byte without building anything.
std::optional<std::string> too_deep_member(std::string_view text, int limit = kMaxJsonDepth);

}  // namespace fw
