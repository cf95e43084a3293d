#include "framework/core/bridge_message.hpp"

#include <array>

#include "framework/core/json_reader.hpp"

namespace fw::wire {

// Strict standard base64; the page script writes it, so anything else is a fault.
Result<std::vector<std::uint8_t>> decode_bytes(std::string_view text) {
  static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::array<int, 256> value{};
  value.fill(-1);
  for (std::size_t i = 0; i < alphabet.size(); ++i) value[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  std::vector<std::uint8_t> out;
  out.reserve(text.size() * 3 / 4);
  unsigned acc = 0;
  int bits = 0;
  for (unsigned char c : text) {
    int v = value[c];
    if (v < 0) return fail("bad bytes payload");
    acc = (acc << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xff));
    }
  }
  return out;
}

namespace {
Result<Message> message_of(Result<Json> read);
}  // namespace

Result<Message> parse_message(std::string_view text) { return message_of(read_json(text)); }
Result<Message> parse_message_in_place(std::string& text) { return message_of(read_json_in_place(text)); }

namespace {
Result<Message> message_of(Result<Json> read) {
  if (!read || !read->is_object()) return fail("malformed bridge message");
  Json& body = *read;
  auto cmd = body.find("cmd");
  auto key = body.find("key");
  if (cmd == body.end() || !cmd->is_string() || key == body.end() || !key->is_string()) {
    return fail("malformed bridge message");
  }
  Message m;
  m.command = cmd->get<std::string>();
  m.key = key->get<std::string>();
  if (auto href = body.find("href"); href != body.end() && href->is_string()) m.href = href->get<std::string>();
  if (auto bytes = body.find("bytes"); bytes != body.end()) {
    if (!bytes->is_string()) return fail("malformed bridge message");
    auto data = decode_bytes(bytes->get_ref<const std::string&>());
    if (!data) return fail(data.error());
    m.args = Bytes{std::move(*data)};
  } else if (auto args = body.find("args"); args != body.end()) {
    m.args = std::move(*args);
  } else {
    m.args = Json::object();
  }
  return m;
}
}  // namespace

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
