// The one door of page calls: whatever transport carried a message, the gate
// decides whether it is the framework's own (invoke key), whether its sender
// still is the document the window shows, whether the access tables allow
// it, and where it goes. GTK-free: transports turn their input into message
// text and their answers back; tests drive the gate with fakes.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "framework/access.hpp"
#include "framework/app.hpp"
#include "framework/core/bridge_message.hpp"
#include "framework/core/refusal_log.hpp"

namespace fw {

class BridgeGate {
 public:
  // The framework's own commands ("plugin:..."): false when it has none of that name.
  using CoreService = std::function<bool(Invoke&)>;
  using MakeSink = std::function<std::shared_ptr<Reply::Sink>()>;

  struct Settings {
    std::string key;  // the per-process invoke key
    const AccessTable* access = nullptr;
    std::string own_scheme;  // the own-page protocol, for the locality of a page
    std::string own_host;
    App* app = nullptr;
    InvokeHandler handler;
    CoreService core;
  };

  // The window a message came from and the address of the document it shows
  // now (empty before the first load commits).
  struct Sender {
    std::shared_ptr<Window> window;
    std::string_view committed;
  };

  // The largest message taken, in bytes of the message as it arrives: the
  // UTF-8 text of its key line, address line and call, and for the "c"
  // form the bytes after them. The framework's page script counts the same
  // and answers a larger call itself; a larger message is dropped here.
  static constexpr std::size_t kMaxMessage = 64u * 1024 * 1024;

  BridgeGate(Settings settings, RefusalLog& log);

  // Handles one message text (main thread). make_sink is called once when
  // the call will be answered; a refused message gets no answer and a line.
  void dispatch(const Sender& from, std::string& text, const MakeSink& make_sink);

  // For a transport that reads a message in parts: how much of its front
  // the header lines take (wire::header_size with this gate's key).
  std::optional<std::size_t> head_size(std::string_view text) const;
  // Judges a message on its header lines alone, as dispatch does (main
  // thread): true when the rest of it may be read and then dispatched;
  // false when it was dropped with a line or answered (not allowed).
  bool screen(const Sender& from, std::string_view head, const MakeSink& make_sink);

  // Whether a request's Content-Type value proves the request is a call of
  // the framework's own script; read before anything touches the body.
  bool is_call_content_type(std::string_view content_type) const;
  // The Content-Type value the framework's script sends:
  // "text/plain;<names::kCallParameter><key>" (a simple request, no preflight).
  std::string call_content_type() const;
  const std::string& key() const { return settings_.key; }
  // Whether a page at this address may call any command in the window of
  // this label: the access test of a call, for what a page does beside calls.
  bool page_may_call(std::string_view label, std::string_view page) const;

 private:
  // Key, header lines, sender and access test: the message when the call
  // may go on; otherwise it was dropped with a line or answered.
  std::optional<wire::Message> judge(const Sender& from, std::string_view text, const MakeSink& make_sink);
  bool allowed(const std::string& command, const std::string& label, const std::string& page);
  Caller caller(std::string_view label, std::string_view page) const;
  // Decisions of the access test, by window, address and command; bounded.
  // Only dispatch (main thread) reads and writes them.
  static constexpr std::size_t kMaxDecisions = 256;

  Settings settings_;
  RefusalLog& log_;
  std::unordered_map<std::string, bool> decisions_;
};

// Scheme, host and port equal (opaque origins compare by these too, so two
// pages of different schemes never count as one).
bool same_origin(std::string_view a, std::string_view b);

}  // namespace fw
