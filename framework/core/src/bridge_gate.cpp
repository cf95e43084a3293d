#include "framework/core/bridge_gate.hpp"

#include "framework/names.hpp"
#include "url/url.hpp"

namespace fw {

namespace {
// "scheme://authority" of a serialized address, or empty when it has none.
std::string_view authority_prefix(std::string_view address) {
  std::size_t at = address.find("://");
  if (at == std::string_view::npos || at == 0) return {};
  std::size_t end = address.find_first_of("/?#", at + 3);
  return address.substr(0, end == std::string_view::npos ? address.size() : end);
}
}  // namespace

bool same_origin(std::string_view a, std::string_view b) {
  // Both are addresses as the browser serialized them: the same scheme and
  // authority text is the same origin, with no parse (every call asks).
  std::string_view pa = authority_prefix(a);
  if (!pa.empty() && pa == authority_prefix(b)) return true;
  auto x = url::parse(a);
  auto y = url::parse(b);
  return x && y && x->scheme == y->scheme && x->host == y->host && x->port == y->port;
}

BridgeGate::BridgeGate(Settings settings, RefusalLog& log) : settings_(std::move(settings)), log_(log) {}

bool BridgeGate::allowed(const std::string& command, const std::string& label, const std::string& page) {
  if (!settings_.access) return false;
  // The tables never change, so a decision holds for the same window,
  // address and command; pages repeat their calls, so each is kept.
  std::string key;
  key.append(label).append(1, '\0').append(page).append(1, '\0').append(command);
  if (auto it = decisions_.find(key); it != decisions_.end()) return it->second;
  bool yes = !matching_grants(*settings_.access, command, caller(label, page)).empty();
  if (decisions_.size() >= kMaxDecisions) decisions_.clear();
  decisions_.emplace(std::move(key), yes);
  return yes;
}

bool BridgeGate::page_may_call(std::string_view label, std::string_view page) const {
  if (!settings_.access || page.empty()) return false;
  return may_call_any(*settings_.access, caller(label, page));
}

Caller BridgeGate::caller(std::string_view label, std::string_view page) const {
  // The window's one webview bears the window's label.
  return Caller{label, label, page, is_local_page(page, settings_.own_scheme, settings_.own_host)};
}

std::string BridgeGate::call_content_type() const {
  return "text/plain;" + std::string(names::kCallParameter) + settings_.key;
}

bool BridgeGate::is_call_content_type(std::string_view value) const {
  // Exactly what the script sends: the page cannot know the key, so a Blob
  // of any type, a form or a guessed header fails here.
  std::string want = call_content_type();
  if (value.size() != want.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < want.size(); ++i) diff |= static_cast<unsigned char>(value[i] ^ want[i]);
  return diff == 0;
}

std::optional<std::size_t> BridgeGate::head_size(std::string_view text) const {
  return wire::header_size(text, settings_.key.size());
}

std::optional<wire::Message> BridgeGate::judge(const Sender& from, std::string_view text, const MakeSink& make_sink) {
  if (!wire::carries_key(text, settings_.key)) {
    log_.refused("a message without the invoke key was dropped");
    return std::nullopt;
  }
  // The call is judged on its header lines: the arguments of a call that
  // is refused are never read.
  auto message = wire::parse_header(text);
  if (!message) {
    // Ours, but not a call: the framework's script never writes this.
    log_.refused(message.error());
    return std::nullopt;
  }
  if (!from.window) return std::nullopt;

  // The sender must be the document the window shows: a call that an old
  // document sends while the next one loads is not judged by the new address.
  if (from.committed.empty() || !same_origin(message->href, from.committed)) {
    log_.refused("a call of `" + escaped_name(message->command) + "` from a page no longer shown was dropped");
    return std::nullopt;
  }
  if (!allowed(message->command, from.window->label(), message->href)) {
    Reply(make_sink()).reject(not_allowed_text(message->command));
    return std::nullopt;
  }
  return std::move(*message);
}

bool BridgeGate::screen(const Sender& from, std::string_view head, const MakeSink& make_sink) {
  return judge(from, head, make_sink).has_value();
}

void BridgeGate::dispatch(const Sender& from, std::string& text, const MakeSink& make_sink) {
  if (text.size() > kMaxMessage) {
    log_.refused("a message of more than 64 MiB was dropped");
    return;
  }
  auto message = judge(from, text, make_sink);
  if (!message) return;
  auto sink = make_sink();
  wire::read_payload(text, *message);
  Invoke call{message->command, std::move(message->args), from.window, settings_.app,
              Reply(sink),      std::move(message->sent)};
  if (!message->args_fault.empty()) {
    call.reject(message->args_fault);
    return;
  }
  if (call.command.starts_with("plugin:")) {
    if (!settings_.core || !settings_.core(call)) call.reject(not_found_text(call.command));
    return;
  }
  std::string command = call.command;
  if (!settings_.handler || !settings_.handler(std::move(call))) {
    // The handler did not take the call, so it is still ours to answer.
    Reply(sink).reject(not_found_text(command));
  }
}

}  // namespace fw
