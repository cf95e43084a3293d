/*
 * Reads and writes the text form of a bridge message: a key line, an address line, the command as
 * a JSON string line, then a form letter and the payload. parse_header stops at the letter and
 * keeps its position in payload_at; read_payload later goes on from there in the same text, so a
 * call can be judged before its arguments are read. Form a carries JSON, b base64, and c raw bytes
 * beside a JSON object. The envelope functions wrap the answers.
 */
#include "framework/core/bridge_message.hpp"

#include "framework/core/json_reader.hpp"
#include "text/base64.hpp"

namespace fw::wire {

base::Result<std::vector<std::uint8_t>> decode_bytes(std::string_view text) {
  std::vector<std::uint8_t> out(text::base64_decoded_bound(text.size()));
  auto size = text::decode_base64_into(text, text::Base64::Strict, reinterpret_cast<char*>(out.data()));
  if (!size) return base::fail("bad bytes payload");
  out.resize(*size);
  return out;
}

// The newline must stand right behind the key, so a longer first line fails too. The loop gathers
// the differences of all bytes instead of stopping at the first; an empty key matches nothing.
bool carries_key(std::string_view text, std::string_view key) {
  if (key.empty() || text.size() <= key.size() || text[key.size()] != '\n') return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < key.size(); ++i) diff |= static_cast<unsigned char>(text[i] ^ key[i]);
  return diff == 0;
}

namespace {
constexpr const char* kMalformed = "malformed bridge message";
// Long enough for any command name; a longer one is not read.
constexpr std::size_t kMaxCommandLine = kMaxNameLine;
}  // namespace

// Gives the number of leading bytes that are enough to judge a call, nullopt while more must
// arrive, or the whole size when the first line does not fit the key or a name line is too long.
// With key_size 4 and the lines abcd, href and "cmd" followed by a{}, the line ends are at 4, 9
// and 15, so the answer is 17: the header and its form letter.
std::optional<std::size_t> header_size(std::string_view text, std::size_t key_size) {
  std::size_t key_end = text.find('\n');
  if (key_end != std::string_view::npos ? key_end != key_size : text.size() > key_size) return text.size();
  if (key_end == std::string_view::npos) return std::nullopt;
  std::size_t href_end = text.find('\n', key_end + 1);
  if (href_end == std::string_view::npos) return std::nullopt;
  // A name line, then what follows it: where that ends, or nothing yet.
  auto line_after = [&](std::size_t from) -> std::optional<std::size_t> {
    std::size_t end = text.find('\n', from);
    if (end != std::string_view::npos) return end;
    if (text.size() - from > kMaxNameLine) return text.size();
    return std::nullopt;
  };
  auto cmd_end = line_after(href_end + 1);
  // A found newline is never at text.size(), so that value can only mean an overlong line.
  if (!cmd_end || *cmd_end == text.size()) return cmd_end;
  if (*cmd_end + 1 >= text.size()) return std::nullopt;
  if (text[*cmd_end + 1] != 'c') return *cmd_end + 2;
  auto member_end = line_after(*cmd_end + 2);
  if (!member_end || *member_end == text.size()) return member_end;
  return *member_end + 1;
}

namespace {
// A line holding one JSON string (the command, a member's name); a plain
// one (printable ASCII, no escapes), which every command name is, is read
// without the reader.
std::optional<std::string> string_line(std::string_view line) {
  // The size test keeps a lone quote from serving as both ends.
  if (line.size() >= 2 && line.front() == '"' && line.back() == '"') {
    std::string_view inner = line.substr(1, line.size() - 2);
    bool plain = true;
    for (char c : inner) plain = plain && c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
    if (plain) return std::string(inner);
  }
  auto value = read_json(line);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}
}  // namespace

base::Result<Message> parse_header(std::string_view all) {
  std::size_t key_end = all.find('\n');
  if (key_end == std::string_view::npos) return base::fail(kMalformed);
  std::size_t href_end = all.find('\n', key_end + 1);
  if (href_end == std::string_view::npos) return base::fail(kMalformed);
  std::size_t cmd_end = all.find('\n', href_end + 1);
  // The limit counts the quotes as well; the last test makes sure that a form letter follows.
  if (cmd_end == std::string_view::npos || cmd_end - href_end - 1 > kMaxCommandLine || cmd_end + 1 >= all.size()) {
    return base::fail(kMalformed);
  }
  char kind = all[cmd_end + 1];
  if (kind != 'a' && kind != 'b' && kind != 'c') return base::fail(kMalformed);
  auto command = string_line(all.substr(href_end + 1, cmd_end - href_end - 1));
  if (!command) return base::fail(kMalformed);
  Message m;
  m.key = std::string(all.substr(0, key_end));
  m.href = std::string(all.substr(key_end + 1, href_end - key_end - 1));
  m.command = std::move(*command);
  m.payload_at = cmd_end + 1;
  return m;
}

namespace {

// The answer to arguments that the reader refused.
std::string fault_text(const std::string& error, std::string_view json, const std::string& command) {
  if (error == kTooDeep) {
    auto member = too_deep_member(json);
    return member && !member->empty() ? args::invalid_args(*member, command, kTooDeep)
                                      : "invalid args for command `" + command + "`: " + kTooDeep;
  }
  return "invalid args for command `" + command + "`: not JSON";
}

// The "c" form: the member's name, the other members, then the bytes.
void read_sent_bytes(std::string& text, Message& m) {
  // Only the first two newlines after the letter separate parts; the bytes may hold more. With
  // payload_at 16, the name "data" and the object {"id":1}, name_at is 17, name_end 23, others_end
  // 32, and the bytes start at 33.
  std::size_t name_at = m.payload_at + 1;
  std::size_t name_end = text.find('\n', name_at);
  std::size_t others_end = name_end == std::string::npos ? name_end : text.find('\n', name_end + 1);
  if (others_end == std::string::npos || name_end - name_at > kMaxCommandLine) {
    m.args_fault = kMalformed;
    return;
  }
  auto name = string_line(std::string_view(text).substr(name_at, name_end - name_at));
  if (!name) {
    m.args_fault = kMalformed;
    return;
  }
  std::string_view others_text = std::string_view(text).substr(name_end + 1, others_end - name_end - 1);
  auto others = read_json(others_text);
  if (!others) {
    m.args_fault = fault_text(others.error(), others_text, m.command);
    return;
  }
  if (!others->is_object()) {
    m.args_fault = kMalformed;
    return;
  }
  std::string key = std::move(*name);
  m.args = std::move(*others);
  // A member of the same name in the object wins, as a repeated key does.
  if (std::get<Json>(m.args).contains(key)) return;
  // The text itself moves into sent, which spares a copy of the bytes; the caller must not rely on
  // text afterwards. The views into it above are no longer used at this point.
  m.sent = SentBytes{std::move(key), std::move(text), others_end + 1};
}

}  // namespace

// Bad arguments are not returned as an error: the reason goes into args_fault, so that the caller,
// who has the command, can still answer the call. m must come from parse_header on the same text.
void read_payload(std::string& text, Message& m) {
  std::size_t body = m.payload_at + 1;
  if (m.payload_at >= text.size()) {
    m.args_fault = kMalformed;
  } else if (text[m.payload_at] == 'c') {
    read_sent_bytes(text, m);
  } else if (text[m.payload_at] == 'b') {
    auto data = decode_bytes(std::string_view(text).substr(body));
    if (data)
      m.args = Bytes{std::move(*data)};
    else
      m.args_fault = data.error();
  } else {
    auto args = read_json_in_place(text, body);
    if (args)
      m.args = std::move(*args);
    else
      m.args_fault = fault_text(args.error(), std::string_view(text).substr(body), m.command);
  }
  // A faulty call carries an empty object, not partly read arguments.
  if (!m.args_fault.empty()) m.args = Json::object();
}

base::Result<Message> parse_message(std::string& text) {
  auto m = parse_header(text);
  if (m) read_payload(text, *m);
  return m;
}

base::Result<Message> parse_message(std::string_view text) {
  // Reading the payload may change the text or move it away, so the caller's view is copied first.
  std::string copy(text);
  return parse_message(copy);
}

namespace {
// The three header lines and the payload's form letter.
std::string header(std::string_view key, std::string_view href, std::string_view command, char form) {
  std::string out;
  // key and href are written as they are, so neither may hold a newline; the command is dumped as
  // JSON, which escapes one.
  out.append(key).append("\n").append(href).append("\n").append(Json(std::string(command)).dump());
  out.append(1, '\n').append(1, form);
  return out;
}
}  // namespace

std::string compose(std::string_view key, std::string_view href, std::string_view command, std::string_view args_json) {
  return header(key, href, command, 'a').append(args_json);
}

std::string compose_bytes(std::string_view key, std::string_view href, std::string_view command,
                          std::string_view member, std::string_view others_json, std::string_view bytes) {
  std::string out = header(key, href, command, 'c');
  // others_json must be free of raw newlines, since read_sent_bytes ends the object at the first
  // one.
  out.append(Json(std::string(member)).dump()).append("\n").append(others_json).append("\n").append(bytes);
  return out;
}

// json_value is pasted in unchecked and must already be complete JSON text: 3 gives
// {"ok":true,"v":3}.
std::string ok_envelope(std::string_view json_value) {
  std::string out = R"({"ok":true,"v":)";
  out += json_value;
  out += '}';
  return out;
}

std::string error_envelope(std::string_view error_text) {
  // Going through Json escapes quotes and newlines in the text, and bytes that are not UTF-8 are
  // replaced instead of throwing.
  Json e = std::string(error_text);
  return R"({"ok":false,"e":)" + e.dump(-1, ' ', false, Json::error_handler_t::replace) + "}";
}

}  // namespace fw::wire
