// A fast JSON reader for bridge messages: large calls carry megabytes of
// text, which a general-purpose reader takes tens of milliseconds to read.
#pragma once
#include <string_view>

#include "framework/json.hpp"
#include "framework/result.hpp"

namespace fw {

// The JSON value of text, or an error text. Thread-safe.
Result<Json> read_json(std::string_view text);
// The same without a copy of the text: grows text's capacity for the reader's
// padding (its size and bytes stay).
Result<Json> read_json_in_place(std::string& text);

}  // namespace fw
