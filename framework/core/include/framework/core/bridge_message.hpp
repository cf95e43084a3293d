// The wire format between the framework's page script and the native side.
// GTK-free so it can be tested and fuzzed alone.
//
// A message is text in four parts:
//   <invoke key> "\n" <sender's address> "\n" <command as a JSON string> "\n"
//   "a" <arguments as JSON text>   or   "b" <raw bytes as base64>
// so that the key is compared, and the command named, before the arguments
// are read at all. A POST may carry a third form, for a large base64 text:
//   "c" <member name as a JSON string> "\n" <the other members as a JSON
//   object> "\n" <the bytes the text stands for>
// which means the object with that member first, holding the bytes' standard
// base64 text (so a member of the same name in the object wins, as a
// repeated key does). The bytes travel as they are: no text to encode,
// carry or decode.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "framework/invoke.hpp"

namespace fw::wire {

struct Message {
  std::string key;
  std::string href;  // the sending document's address, as the framework's own script read it
  std::string command;
  Payload args;
  // When the arguments cannot be read (too deep, not JSON, bad base64): the
  // whole answer text the call gets once the access test has passed.
  std::string args_fault;
  std::size_t payload_at = 0;     // where "a", "b" or "c" stands in the text
  std::optional<SentBytes> sent;  // the "c" form's bytes
};

// Whether text begins with the key line (compared in constant time).
bool carries_key(std::string_view text, std::string_view key);

// The longest command or member line read.
inline constexpr std::size_t kMaxNameLine = 4096;

// How many bytes at the front of text are the header lines (key, address,
// command, the form letter, and for the "c" form the member line), or
// nothing while more of them may still come. Also answers, with the size of
// text, once what is there already fails them: a first line that is not
// key_size long, a command or member line longer than kMaxNameLine.
std::optional<std::size_t> header_size(std::string_view text, std::size_t key_size);

// Reads the three header lines only (key, address, command), so that a call
// can be judged before its arguments are read. Fails when they are not there.
base::Result<Message> parse_header(std::string_view text);
// Reads the payload of text into m.args, in place (large arguments are not
// copied); a payload that cannot be read sets m.args_fault instead. The
// "c" form's bytes stay in text, which moves into m.sent.
void read_payload(std::string& text, Message& m);
// Both steps.
base::Result<Message> parse_message(std::string& text);
base::Result<Message> parse_message(std::string_view text);

// The text of a message (tests and benchmarks; the page script writes its own).
std::string compose(std::string_view key, std::string_view href, std::string_view command, std::string_view args_json);
// The same in the "c" form.
std::string compose_bytes(std::string_view key, std::string_view href, std::string_view command,
                          std::string_view member, std::string_view others_json, std::string_view bytes);

// Strict standard base64; the page script writes it, so anything else is a fault.
base::Result<std::vector<std::uint8_t>> decode_bytes(std::string_view base64);

// Native -> page: {"ok":true,"v":<json text>} or {"ok":false,"e":"text"}.
std::string ok_envelope(std::string_view json_value);
std::string error_envelope(std::string_view error_text);

}  // namespace fw::wire
