// The wire format between the framework's page script and the native side.
// GTK-free so it can be tested and fuzzed alone.
#pragma once
#include <string>
#include <string_view>

#include "framework/invoke.hpp"

namespace fw::wire {

struct Message {
  std::string command;
  std::string key;  // the per-process invoke key the page script carries
  std::string href; // the sending document's address, as it saw it
  Payload args;
};

// Page -> native: {"cmd": text, "key": text, "href": text, "args": any} or,
// for a raw byte body, {"cmd", "key", "href", "bytes": base64 text}.
Result<Message> parse_message(std::string_view text);
// The same, reading text in place (large messages).
Result<Message> parse_message_in_place(std::string& text);

// The "bytes" member: strict standard base64.
Result<std::vector<std::uint8_t>> decode_bytes(std::string_view base64);

// Native -> page: {"ok":true,"v":<json text>} or {"ok":false,"e":"text"}.
std::string ok_envelope(std::string_view json_value);
std::string error_envelope(std::string_view error_text);

}  // namespace fw::wire
