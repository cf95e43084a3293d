#include "bridge_transport.hpp"

#include <glib.h>

#include <atomic>
#include <memory>

#include "call_reader.hpp"
#include "framework/core/bridge_message.hpp"
#include "gobject_ref.hpp"
#include "page_scheme.hpp"

namespace fw::gtk {

namespace {

struct ReplyUnref {
  void operator()(WebKitScriptMessageReply* reply) const { webkit_script_message_reply_unref(reply); }
};
using ReplyRef = std::unique_ptr<WebKitScriptMessageReply, ReplyUnref>;

// Runs fn with the reference on the main thread. Once the loop has ended
// the reference is left as it is: nothing may touch it off the main thread.
template <class T, class Fn>
void on_main(MainThread& main, GObjectRef<T> ref, Fn fn) {
  T* raw = ref.release();
  (void)main.run([raw, fn = std::move(fn)]() mutable { fn(GObjectRef<T>::adopt(raw)); });
}

// Answers a page call from any thread: the reply object is touched only on
// the main thread, and dropped unanswered once the loop has ended.
class ScriptReply final : public Reply::Sink {
 public:
  ScriptReply(MainThread& main, WebKitScriptMessageReply* reply, JSCContext* context)
      : main_(main), reply_(webkit_script_message_reply_ref(reply)), context_(GObjectRef<JSCContext>::share(context)) {}
  ~ScriptReply() override {
    // An unanswered reply is let go on the main thread.
    if (reply_)
      on_main(main_, std::move(context_), [reply = reply_.release()](GObjectRef<JSCContext>) { ReplyRef{reply}; });
  }
  void settle(bool ok, std::string text) override {
    if (settled_.exchange(true)) return;
    std::string envelope = ok ? wire::ok_envelope(text) : wire::error_envelope(text);
    on_main(main_, std::move(context_),
            [reply = reply_.release(), envelope = std::move(envelope)](GObjectRef<JSCContext> context) {
              ReplyRef held{reply};
              auto value = GObjectRef<JSCValue>::adopt(jsc_value_new_string(context.get(), envelope.c_str()));
              webkit_script_message_reply_return_value(held.get(), value.get());
            });
  }

 private:
  MainThread& main_;
  std::atomic<bool> settled_{false};
  ReplyRef reply_;
  GObjectRef<JSCContext> context_;
};

// A call request that the gate refused or dropped: a response without a
// body, which the world script takes as "no answer" and does not send again.
void refuse(WebKitURISchemeRequest* request) {
  auto stream = GObjectRef<GInputStream>::adopt(g_memory_input_stream_new());
  auto response = GObjectRef<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), 0));
  webkit_uri_scheme_response_set_status(response.get(), 403, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Answers a call that came as a POST to the own-page scheme.
class FetchReply final : public Reply::Sink {
 public:
  FetchReply(MainThread& main, GObjectRef<WebKitURISchemeRequest> request)
      : main_(main), request_(std::move(request)) {}
  ~FetchReply() override {
    if (!request_) return;
    on_main(main_, std::move(request_), [](GObjectRef<WebKitURISchemeRequest> request) {
      finish_with_error(request.get(), G_IO_ERROR_CANCELLED, "unanswered");
    });
  }
  void settle(bool ok, std::string text) override {
    if (settled_.exchange(true)) return;
    std::string envelope = ok ? wire::ok_envelope(text) : wire::error_envelope(text);
    on_main(main_, std::move(request_),
            [envelope = std::move(envelope)](GObjectRef<WebKitURISchemeRequest> request) mutable {
              auto size = static_cast<gint64>(envelope.size());
              auto stream = GObjectRef<GInputStream>::adopt(stream_of(std::move(envelope)));
              auto response =
                  GObjectRef<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), size));
              webkit_uri_scheme_response_set_content_type(response.get(), "application/json");
              SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
              // The body is only an answer to a call that carried the invoke key.
              soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
              soup_message_headers_append(headers, "Cache-Control", "no-store");
              webkit_uri_scheme_response_set_http_headers(response.get(), headers);
              webkit_uri_scheme_request_finish_with_response(request.get(), response.get());
            });
  }

 private:
  MainThread& main_;
  std::atomic<bool> settled_{false};
  GObjectRef<WebKitURISchemeRequest> request_;
};

}  // namespace

BridgeTransport::BridgeTransport(MainThread& main, BridgeGate& gate, RefusalLog& refusals, FindWindow find_window)
    : main_(main), gate_(gate), refusals_(refusals), find_window_(std::move(find_window)) {}

void BridgeTransport::receive(WebWindow& window, WebKitScriptMessageReply* reply, JSCValue* value) {
  // Only the framework's world script posts here, and only text.
  if (!jsc_value_is_string(value)) {
    refusals_.refused("a message that is not text was dropped");
    return;
  }
  // The whole text, NULs included, as a POST body would carry it.
  g_autoptr(GBytes) bytes = jsc_value_to_string_as_bytes(value);
  gsize size = 0;
  const auto* data = static_cast<const char*>(bytes ? g_bytes_get_data(bytes, &size) : nullptr);
  std::string text(data ? data : "", size);
  JSCContext* context = jsc_value_get_context(value);
  gate_.dispatch({window.shared_from_this(), window.committed_address()}, text, [&]() -> std::shared_ptr<Reply::Sink> {
    return std::make_shared<ScriptReply>(main_, reply, context);
  });
}

std::shared_ptr<CallBudget> BridgeTransport::budget(const std::string& label) {
  auto& slot = budgets_[label];
  if (!slot) slot = std::make_shared<CallBudget>(kWindowBudget);
  // Entries of windows with nothing in reading go.
  std::erase_if(budgets_, [&](const auto& entry) { return entry.first != label && entry.second.use_count() == 1; });
  return slot;
}

bool BridgeTransport::receive_fetch(WebKitURISchemeRequest* request) {
  // Whether the request is a call of the framework's own script is decided
  // on its method and headers alone: reading some bodies (a Blob, a File)
  // ends the process inside WebKit, and any page or frame may post here.
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (!method || std::string_view(method) != "POST") return false;
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* type = headers ? soup_message_headers_get_one(headers, "Content-Type") : nullptr;
  if (!type || !gate_.is_call_content_type(type)) {
    refusals_.refused("a request to the call path without the invoke key was answered with a page");
    return false;
  }
  auto held = GObjectRef<WebKitURISchemeRequest>::share(request);
  std::shared_ptr<WebWindow> window = find_window_(webkit_uri_scheme_request_get_web_view(request));
  auto stream = GObjectRef<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
  if (!window || !stream) {
    refuse(request);
    return true;
  }
  goffset declared = soup_message_headers_get_content_length(headers);
  // Each step runs later on the main loop: the window is looked up again.
  std::weak_ptr<WebWindow> weak = window;
  auto answered = std::make_shared<bool>(false);
  auto make_sink = [this, held, answered]() -> std::shared_ptr<Reply::Sink> {
    *answered = true;
    return std::make_shared<FetchReply>(main_, held);
  };
  CallRead hooks;
  hooks.head_size = [this](std::string_view text) { return gate_.head_size(text); };
  hooks.judge = [this, weak, held, make_sink, answered](std::string_view head) {
    auto w = weak.lock();
    bool read_on = w && gate_.screen({w, w->committed_address()}, head, make_sink);
    // A refused call ends its request now, unread beyond its header lines.
    if (!read_on && !*answered) refuse(held.get());
    return read_on;
  };
  hooks.done = [this, weak, held, make_sink, answered](std::string body) {
    if (auto w = weak.lock()) gate_.dispatch({w, w->committed_address()}, body, make_sink);
    // A dropped call gets no answer: its request ends without one.
    if (!*answered) refuse(held.get());
  };
  hooks.failed = [this, held](CallReadFault fault) {
    if (fault == CallReadFault::TooLarge) refusals_.refused("a message of more than 64 MiB was dropped");
    refuse(held.get());
  };
  read_call(std::move(stream), declared > 0 ? static_cast<std::size_t>(declared) : 0, BridgeGate::kMaxMessage,
            std::move(hooks), budget(window->label()));
  return true;
}

}  // namespace fw::gtk
