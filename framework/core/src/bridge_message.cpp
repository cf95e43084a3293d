#include "framework/core/bridge_message.hpp"

#include "framework/core/json_reader.hpp"
#include "text/base64.hpp"

namespace fw::wire {

Result<std::vector<std::uint8_t>> decode_bytes(std::string_view text) {
  std::vector<std::uint8_t> out(text::base64_decoded_bound(text.size()));
  auto size = text::decode_base64_into(text, text::Base64::Strict, reinterpret_cast<char*>(out.data()));
  if (!size) return fail("bad bytes payload");
  out.resize(*size);
  return out;
}

bool carries_key(std::string_view text, std::string_view key) {
  if (key.empty() || text.size() <= key.size() || text[key.size()] != '\n') return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < key.size(); ++i) diff |= static_cast<unsigned char>(text[i] ^ key[i]);
  return diff == 0;
}

namespace {
constexpr const char* kMalformed = "malformed bridge message";
// Long enough for any command name; a longer one is not read.
constexpr std::size_t kMaxCommandLine = 4096;
}  // namespace

Result<Message> parse_header(std::string_view all) {
  std::size_t key_end = all.find('\n');
  if (key_end == std::string_view::npos) return fail(kMalformed);
  std::size_t href_end = all.find('\n', key_end + 1);
  if (href_end == std::string_view::npos) return fail(kMalformed);
  std::size_t cmd_end = all.find('\n', href_end + 1);
  if (cmd_end == std::string_view::npos || cmd_end - href_end - 1 > kMaxCommandLine || cmd_end + 1 >= all.size()) {
    return fail(kMalformed);
  }
  char kind = all[cmd_end + 1];
  if (kind != 'a' && kind != 'b') return fail(kMalformed);
  auto command = read_json(all.substr(href_end + 1, cmd_end - href_end - 1));
  if (!command || !command->is_string()) return fail(kMalformed);
  Message m;
  m.key = std::string(all.substr(0, key_end));
  m.href = std::string(all.substr(key_end + 1, href_end - key_end - 1));
  m.command = command->get<std::string>();
  m.payload_at = cmd_end + 1;
  return m;
}

void read_payload(std::string& text, Message& m) {
  std::size_t body = m.payload_at + 1;
  if (m.payload_at >= text.size()) {
    m.args_fault = kMalformed;
  } else if (text[m.payload_at] == 'b') {
    auto data = decode_bytes(std::string_view(text).substr(body));
    if (data)
      m.args = Bytes{std::move(*data)};
    else
      m.args_fault = data.error();
  } else {
    auto args = read_json_in_place(text, body);
    if (args) {
      m.args = std::move(*args);
    } else if (args.error() == kTooDeep) {
      auto member = too_deep_member(std::string_view(text).substr(body));
      m.args_fault = member && !member->empty() ? args::invalid_args(*member, m.command, kTooDeep)
                                                : "invalid args for command `" + m.command + "`: " + kTooDeep;
    } else {
      m.args_fault = "invalid args for command `" + m.command + "`: not JSON";
    }
  }
  if (!m.args_fault.empty()) m.args = Json::object();
}

Result<Message> parse_message(std::string& text) {
  auto m = parse_header(text);
  if (m) read_payload(text, *m);
  return m;
}

Result<Message> parse_message(std::string_view text) {
  std::string copy(text);
  return parse_message(copy);
}

std::string compose(std::string_view key, std::string_view href, std::string_view command, std::string_view args_json) {
  std::string out;
  out.reserve(key.size() + href.size() + command.size() + args_json.size() + 8);
  out.append(key).append("\n").append(href).append("\n").append(Json(std::string(command)).dump()).append("\na");
  out.append(args_json);
  return out;
}

std::string ok_envelope(std::string_view json_value) {
  std::string out = R"({"ok":true,"v":)";
  out += json_value;
  out += '}';
  return out;
}

std::string error_envelope(std::string_view error_text) {
  Json e = std::string(error_text);
  return R"({"ok":false,"e":)" + e.dump(-1, ' ', false, Json::error_handler_t::replace) + "}";
}

}  // namespace fw::wire
