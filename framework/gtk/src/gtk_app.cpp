#include "gtk_app.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "core_services.hpp"
#include "downloads.hpp"
#include "framework/core/bridge_message.hpp"
#include "framework/core/download_policy.hpp"
#include "gobject_ref.hpp"
#include "page_scheme.hpp"
#include "url/url.hpp"

namespace fw {
extern const std::string_view kPageApiScript;
extern const std::string_view kWorldScriptTemplate;

Result<std::unique_ptr<App>> App::build(AppContext context, InvokeHandler handler, SetupHook setup) {
  // The window class desktops match against the .desktop file.
  if (!g_get_prgname()) g_set_prgname(program_invocation_short_name);
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fputs("error while running vorel desktop shell: failed to initialize the windowing toolkit (no display?)\n",
               stderr);
    std::abort();
  }
  return std::unique_ptr<App>(new gtk::GtkApp(std::move(context), std::move(handler), std::move(setup)));
}

}  // namespace fw

namespace fw::gtk {

namespace {

std::string random_key() {
  std::random_device device;
  std::string key;
  static constexpr char hex[] = "0123456789abcdef";
  for (int i = 0; i < 32; ++i) key += hex[device() % 16];
  return key;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Answers a page call from any thread: the reply object is touched only on
// the main thread, and dropped unanswered once the loop has ended.
class ScriptReply final : public Reply::Sink {
 public:
  ScriptReply(MainThread& main, WebKitScriptMessageReply* reply, JSCContext* context)
      : main_(main), reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~ScriptReply() override {
    auto* reply = reply_;
    auto* context = context_;
    auto drop = [reply, context] {
      if (reply) webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    };
    (void)main_.run(drop);
  }
  void settle(bool ok, std::string text) override {
    if (settled_.exchange(true)) return;
    std::string envelope = ok ? wire::ok_envelope(text) : wire::error_envelope(text);
    auto* reply = std::exchange(reply_, nullptr);
    auto* context = context_;
    g_object_ref(context);
    auto send = [reply, context, envelope = std::move(envelope)] {
      auto value = GObjectRef<JSCValue>::adopt(jsc_value_new_string(context, envelope.c_str()));
      webkit_script_message_reply_return_value(reply, value.get());
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    };
    (void)main_.run(std::move(send));
  }

 private:
  MainThread& main_;
  std::atomic<bool> settled_{false};
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

// Answers a call that came as a POST to the own-page scheme.
class FetchReply final : public Reply::Sink {
 public:
  FetchReply(MainThread& main, WebKitURISchemeRequest* request)
      : main_(main), request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}
  ~FetchReply() override {
    if (settled_.load()) return;
    auto* request = request_;
    auto drop = [request] {
      finish_with_error(request, G_IO_ERROR_CANCELLED, "unanswered");
      g_object_unref(request);
    };
    (void)main_.run(drop);
  }
  void settle(bool ok, std::string text) override {
    if (settled_.exchange(true)) return;
    std::string envelope = ok ? wire::ok_envelope(text) : wire::error_envelope(text);
    auto* request = request_;
    (void)main_.run([request, envelope = std::move(envelope)]() mutable {
      auto size = static_cast<gint64>(envelope.size());
      auto stream = GObjectRef<GInputStream>::adopt(stream_of(std::move(envelope)));
      auto response = GObjectRef<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), size));
      webkit_uri_scheme_response_set_content_type(response.get(), "application/json");
      SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
      // The body is only an answer to a call that carried the invoke key.
      soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
      soup_message_headers_append(headers, "Cache-Control", "no-store");
      webkit_uri_scheme_response_set_http_headers(response.get(), headers);
      webkit_uri_scheme_request_finish_with_response(request, response.get());
      g_object_unref(request);
    });
  }

 private:
  MainThread& main_;
  std::atomic<bool> settled_{false};
  WebKitURISchemeRequest* request_;
};

// Hands an event to the framework's world of whatever document the view
// holds when it runs; that world passes it to the page only when that
// same document listens for it.
std::string delivery_script(const std::string& event, const std::string& payload) {
  auto literal = [](const std::string& text) {
    return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
  };
  std::string name = literal(event);
  return "window.__vorelEvent&&window.__vorelEvent(" + name + "," + literal("[" + name + "," + payload + "]") + ");";
}

void deliver(WebWindow& window, const std::string& event, const std::string& script) {
  if (!window.webview() || !window.listens(event)) return;
  webkit_web_view_evaluate_javascript(window.webview(), script.c_str(), static_cast<gssize>(script.size()),
                                      GtkApp::kBridgeWorld, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

void GtkApp::refuse_request(WebKitURISchemeRequest* request) {
  finish_with_error(request, G_IO_ERROR_PERMISSION_DENIED, "not a call");
}

BridgeGate::Settings GtkApp::gate_settings(InvokeHandler handler) {
  BridgeGate::Settings s;
  s.key = random_key();
  s.access = context_.access ? &*context_.access : nullptr;
  s.own_scheme = kScheme;
  s.own_host = kSchemeHost;
  s.app = this;
  s.handler = std::move(handler);
  s.core = [this](Invoke& call) { return core_service(*this, *static_cast<WebWindow*>(call.window.get()), call); };
  return s;
}

GtkApp::GtkApp(AppContext context, InvokeHandler handler, SetupHook setup)
    : context_(std::move(context)),
      setup_(std::move(setup)),
      refusals_(RefusalLog::to_stderr),
      gate_(gate_settings(std::move(handler)), refusals_) {
  prepare_context();
}

GtkApp::~GtkApp() {
  if (downloads_handler_) g_signal_handler_disconnect(web_context_, downloads_handler_);
  runtime_.shutdown();
}

void GtkApp::prepare_context() {
  web_context_ = webkit_web_context_get_default();
  register_page_scheme(web_context_, kScheme, context_.assets,
                       [this](WebKitURISchemeRequest* request) { return receive_fetch(request); });
  downloads_handler_ = take_downloads(
      web_context_, [this](WebKitWebView* view, std::string_view uri) { return keeps_download(view, uri); }, refusals_);
  if (!context_.trusted_cert_path.empty()) {
    GError* error = nullptr;
    auto cert =
        GObjectRef<GTlsCertificate>::adopt(g_tls_certificate_new_from_file(context_.trusted_cert_path.c_str(), &error));
    if (!cert) {
      std::fprintf(stderr, "cannot read the trusted certificate %s: %s\n", context_.trusted_cert_path.c_str(),
                   error ? error->message : "unknown error");
      g_clear_error(&error);
    } else {
      for (const auto& host : context_.trusted_cert_hosts) {
        webkit_web_context_allow_tls_certificate_for_host(web_context_, cert.get(), host.c_str());
      }
    }
  }
}

bool GtkApp::keeps_download(WebKitWebView* view, std::string_view request_uri) const {
  for (auto& w : windows()) {
    auto* web = static_cast<WebWindow*>(w.get());
    if (web->webview() != view) continue;
    // The page that started it must be one that may call commands there.
    const std::string& shown = web->committed_address();
    return downloads::from_shown_page(request_uri, shown) && gate_.page_may_call(web->label(), shown);
  }
  return false;
}

std::string GtkApp::page_api_script() const {
  std::string script(kPageApiScript);
  replace_all(script, "@EXPOSE_GLOBAL@", context_.expose_global_object ? "true" : "false");
  return script;
}

std::string GtkApp::world_script() const {
  std::string script(kWorldScriptTemplate);
  replace_all(script, "@INVOKE_KEY@", gate_.key());
  replace_all(script, "@CALL_TYPE@", gate_.call_content_type());
  replace_all(script, "@INVOKE_URL@", std::string(kScheme) + "://" + kSchemeHost + "/" + gtk::kInvokePath);
  return script;
}

int GtkApp::run() {
  // The setup hook runs on the loop's first event, before any window.
  (void)main_.post([this] {
    if (!setup_) return;
    auto done = setup_(*this);
    if (!done) {
      std::fprintf(stderr, "Failed to setup app: error encountered during setup hook: %s\n", done.error().c_str());
      std::abort();
    }
  });
  loop_running_ = true;
  gtk_main();
  loop_running_ = false;
  main_.mark_ended();
  runtime_.shutdown();
  return exit_code_;
}

Result<void> GtkApp::exit(int code) {
  return main_.run([this, code] {
    exit_code_ = code;
    if (loop_running_) gtk_main_quit();
  });
}

Result<void> GtkApp::run_on_main(std::function<void()> fn) { return main_.run(std::move(fn)); }

std::shared_ptr<Window> GtkApp::window(std::string_view label) const {
  std::lock_guard lock(windows_mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return nullptr;
  return it->second;
}

std::vector<std::shared_ptr<Window>> GtkApp::windows() const {
  std::lock_guard lock(windows_mutex_);
  std::vector<std::shared_ptr<Window>> all;
  for (const auto& [_, w] : windows_) all.push_back(w);
  return all;
}

void GtkApp::forget_window(const std::string& label) {
  bool last = false;
  {
    std::lock_guard lock(windows_mutex_);
    windows_.erase(label);
    last = windows_.empty();
  }
  // Closing the last window ends the program, as users expect.
  if (last && loop_running_) gtk_main_quit();
}

Result<std::shared_ptr<Window>> GtkApp::create_window(WindowConfig config) {
  if (main_.here()) return create_on_main(std::move(config));
  auto made = main_.call<Result<std::shared_ptr<Window>>>(
      [this, config = std::move(config)]() mutable { return create_on_main(std::move(config)); });
  if (!made) return fail(made.error());
  return *made;
}

Result<std::shared_ptr<Window>> GtkApp::create_on_main(WindowConfig config) {
  if (config.label.empty()) return fail("a window label must not be empty");
  if (window(config.label)) return fail("a window with the label `" + config.label + "` already exists");

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The key and the handler live in a script world of their own, in the top
  // frame only: page scripts and frames see neither. The page's API talks
  // to that world through the shared DOM.
  auto add_script = [content](const std::string& source, const char* world) {
    WebKitUserScript* script =
        world ? webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr)
              : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  };
  add_script(world_script(), kBridgeWorld);
  add_script(page_api_script(), nullptr);
  if (!config.init_script.empty()) add_script(config.init_script, nullptr);

  auto win = std::make_shared<WebWindow>(*this, main_, config.label);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "vorel", kBridgeWorld);
  struct Link {
    GtkApp* app;
    std::weak_ptr<WebWindow> window;
  };
  g_signal_connect_data(
      content, "script-message-with-reply-received::vorel",
      G_CALLBACK(
          +[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) -> gboolean {
            auto* link = static_cast<Link*>(data);
            if (auto w = link->window.lock()) link->app->receive(*w, reply, value);
            return TRUE;
          }),
      new Link{this, win}, +[](gpointer data, GClosure*) { delete static_cast<Link*>(data); }, GConnectFlags(0));

  {
    std::lock_guard lock(windows_mutex_);
    windows_[config.label] = win;
  }
  auto built = win->build(config, content);
  g_object_unref(content);
  if (!built) {
    forget_window(config.label);
    return fail(built.error());
  }
  return std::shared_ptr<Window>(win);
}

void GtkApp::receive(WebWindow& window, WebKitScriptMessageReply* reply, JSCValue* value) {
  // Only the framework's world script posts here, and only text.
  if (!jsc_value_is_string(value)) {
    refusals_.refused("a message that is not text was dropped");
    return;
  }
  char* raw = jsc_value_to_string(value);
  std::string text = raw ? raw : "";
  g_free(raw);
  JSCContext* context = jsc_value_get_context(value);
  gate_.dispatch({window.shared_from_this(), window.committed_address()}, text, [&]() -> std::shared_ptr<Reply::Sink> {
    return std::make_shared<ScriptReply>(main_, reply, context);
  });
}

bool GtkApp::receive_fetch(WebKitURISchemeRequest* request) {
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
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  std::shared_ptr<WebWindow> window;
  for (auto& w : windows()) {
    auto web = std::static_pointer_cast<WebWindow>(w);
    if (web->webview() == view) window = web;
  }
  if (!window) {
    refuse_request(request);
    return true;
  }
  std::string body;
  bool too_large = false;
  if (auto stream = GObjectRef<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request))) {
    // Read straight into the string, sized by the declared length where
    // there is one, with room for the reader's padding.
    goffset declared = soup_message_headers_get_content_length(headers);
    std::size_t expect =
        declared > 0 ? std::min<std::size_t>(static_cast<std::size_t>(declared), BridgeGate::kMaxMessage) + 1 : 262144;
    // Grown without zeroing: the stream writes every byte that is kept.
    auto grow = [&body](std::size_t size) { body.resize_and_overwrite(size, [](char*, std::size_t n) { return n; }); };
    body.reserve(expect + 64);
    grow(expect);
    std::size_t used = 0;
    for (;;) {
      if (used == body.size()) grow(std::max<std::size_t>(body.size() * 2, used + 262144));
      gssize n = g_input_stream_read(stream.get(), body.data() + used, body.size() - used, nullptr, nullptr);
      if (n <= 0) break;
      used += static_cast<std::size_t>(n);
      if (used > BridgeGate::kMaxMessage) {
        too_large = true;
        break;
      }
    }
    body.resize(used);
  }
  if (too_large) {
    refusals_.refused("a message of more than 64 MiB was dropped");
    refuse_request(request);
    return true;
  }
  bool answered = false;
  gate_.dispatch({window, window->committed_address()}, body, [&]() -> std::shared_ptr<Reply::Sink> {
    answered = true;
    return std::make_shared<FetchReply>(main_, request);
  });
  // A dropped call gets no answer: the page's request fails instead.
  if (!answered) refuse_request(request);
  return true;
}

void GtkApp::listen(std::string event, std::function<void(const std::string&)> fn) {
  std::lock_guard lock(listeners_mutex_);
  listeners_.emplace(std::move(event), std::move(fn));
}

Result<void> GtkApp::emit(std::string_view event, std::string payload_json) {
  std::string name(event);
  {
    std::vector<std::function<void(const std::string&)>> local;
    {
      std::lock_guard lock(listeners_mutex_);
      auto [from, to] = listeners_.equal_range(name);
      for (auto it = from; it != to; ++it) local.push_back(it->second);
    }
    for (auto& fn : local) fn(payload_json);
  }
  return main_.run([this, name, payload = std::move(payload_json)] { emit_on_main(name, payload); });
}

void GtkApp::emit_on_main(const std::string& event, const std::string& payload) {
  std::string script = delivery_script(event, payload);
  for (auto& w : windows()) deliver(*static_cast<WebWindow*>(w.get()), event, script);
}

void GtkApp::emit_to_window(WebWindow& window, const std::string& event, const std::string& payload) {
  deliver(window, event, delivery_script(event, payload));
}

}  // namespace fw::gtk
