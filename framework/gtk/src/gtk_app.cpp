/*
 * Runs the application on GTK and WebKit: it prepares the default web context, creates windows,
 * and carries events and calls between native code and pages. Windows are created and scripts
 * evaluated on the main thread, with requests from other threads handed over through main_. A
 * window's page receives two scripts, one holding the invoke key in a separate script world and
 * one offering the page's API. An emitted event reaches native listeners first, on the caller's
 * thread, and then the pages that listen for it.
 */
#include "gtk_app.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "core_services.hpp"
#include "downloads.hpp"
#include "framework/core/bridge_message.hpp"
#include "framework/core/download_policy.hpp"
#include "framework/names.hpp"
#include "gobject_ref.hpp"
#include "page_scheme.hpp"
#include "url/url.hpp"

namespace fw {
extern const std::string_view kPageApiScript;
extern const std::string_view kWorldScriptTemplate;

// The calling thread becomes the main thread, because MainThread notes its id while GtkApp is
// constructed. The toolkit must be initialised before that, and a missing display ends the process
// instead of returning a failure.
base::Result<std::unique_ptr<App>> App::build(AppContext context, InvokeHandler handler, SetupHook setup) {
  // The window class desktops match against the .desktop file.
  if (!g_get_prgname()) g_set_prgname(program_invocation_short_name);
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "%s: failed to initialize the windowing toolkit (no display?)\n", names::kStartupError);
    std::abort();
  }
  return std::unique_ptr<App>(new gtk::GtkApp(std::move(context), std::move(handler), std::move(setup)));
}

}  // namespace fw

namespace fw::gtk {

namespace {

// 32 hex digits of 4 bits each make a key of 128 bits, drawn anew for each GtkApp.
std::string random_key() {
  std::random_device device;
  std::string key;
  static constexpr char hex[] = "0123456789abcdef";
  for (int i = 0; i < 32; ++i) key += hex[device() % 16];
  return key;
}

// The search resumes behind the inserted text, so a value that contains its own placeholder is not
// expanded again: replacing a by aa in "a" gives "aa" and stops. The text searched for must not be
// empty, since an empty one matches at every position.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// A page script with the framework's names in place of their placeholders.
std::string with_names(std::string_view script_template) {
  std::string script(script_template);
  for (const auto& name : names::kScriptNames) replace_all(script, name.placeholder, name.value);
  return script;
}

// Hands an event to the framework's world of whatever document the view
// holds when it runs; that world passes it to the page only when that
// same document listens for it.
std::string delivery_script(const std::string& event, const std::string& payload) {
  auto literal = [](const std::string& text) {
    // Dumping as JSON quotes and escapes the text for use as a script literal. Invalid UTF-8 is
    // replaced, where the default handler would throw.
    return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
  };
  std::string name = literal(event);
  std::string target = std::string("window.") + names::kEventGlobal;
  // The payload must already be JSON, as it is pasted into the array unparsed. Event saved with
  // payload 7 passes the name "saved" and the string ["saved",7]. The && makes the script do
  // nothing in a document that lacks the global.
  return target + "&&" + target + "(" + name + "," + literal("[" + name + "," + payload + "]") + ");";
}

// A window that is destroyed or whose page does not listen is skipped. The script is started
// without a callback, so its outcome is not reported.
void deliver(WebWindow& window, const std::string& event, const std::string& script) {
  if (!window.webview() || !window.listens(event)) return;
  webkit_web_view_evaluate_javascript(window.webview(), script.c_str(), static_cast<gssize>(script.size()),
                                      names::kBridgeWorld, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

// Runs inside the constructor's initialiser list, so it may use just the members declared before
// gate_. The access pointer refers into context_, which therefore must not be replaced while the
// gate lives.
BridgeGate::Settings GtkApp::gate_settings(InvokeHandler handler) {
  BridgeGate::Settings s;
  s.key = random_key();
  s.access = context_.access ? &*context_.access : nullptr;
  s.own_scheme = names::kScheme;
  s.own_host = names::kSchemeHost;
  s.app = this;
  s.handler = std::move(handler);
  s.core = [this](Invoke& call) { return core_service(*this, *static_cast<WebWindow*>(call.window.get()), call); };
  return s;
}

// Members are built in declaration order: gate_ needs context_ and refusals_, and transport_ needs
// main_ and gate_. The web context is prepared in the body, when windows_ and its mutex, which the
// callbacks reach through window_of, exist too.
GtkApp::GtkApp(AppContext context, InvokeHandler handler, SetupHook setup)
    : context_(std::move(context)),
      setup_(std::move(setup)),
      refusals_(RefusalLog::to_stderr),
      gate_(gate_settings(std::move(handler)), refusals_),
      transport_(main_, gate_, refusals_, [this](WebKitWebView* view) { return window_of(view); }) {
  prepare_context();
}

GtkApp::~GtkApp() {
  // The default web context is shared by the process and outlives this object, while the download
  // callback holds this.
  if (downloads_handler_) g_signal_handler_disconnect(web_context_, downloads_handler_);
  runtime_.shutdown();
}

void GtkApp::prepare_context() {
  web_context_ = webkit_web_context_get_default();
  register_page_scheme(web_context_, names::kScheme, context_.assets,
                       [this](WebKitURISchemeRequest* request) { return transport_.receive_fetch(request); });
  downloads_handler_ = take_downloads(
      web_context_, [this](WebKitWebView* view, std::string_view uri) { return keeps_download(view, uri); }, refusals_);
  if (!context_.trusted_cert_path.empty()) {
    GError* error = nullptr;
    auto cert =
        GObjectRef<GTlsCertificate>::adopt(g_tls_certificate_new_from_file(context_.trusted_cert_path.c_str(), &error));
    // An unreadable certificate is reported and startup goes on without it. A readable one is
    // accepted for the listed hosts alone.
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
  auto web = window_of(view);
  // A view that belongs to no registered window, such as one whose window was just destroyed,
  // keeps no download.
  if (!web) return false;
  // The page that started it must be one that may call commands there.
  const std::string& shown = web->committed_address();
  return downloads::from_shown_page(request_uri, shown) && gate_.page_may_call(web->label(), shown);
}

std::string GtkApp::page_api_script() const {
  std::string script = with_names(kPageApiScript);
  replace_all(script, "@EXPOSE_GLOBAL@", context_.expose_global_object ? "true" : "false");
  return script;
}

// The result carries the invoke key, so it must be injected into the bridge world and not into the
// page's own world, where page_api_script goes.
std::string GtkApp::world_script() const {
  std::string script = with_names(kWorldScriptTemplate);
  replace_all(script, "@INVOKE_KEY@", gate_.key());
  replace_all(script, "@CALL_TYPE@", gate_.call_content_type());
  replace_all(script, "@INVOKE_URL@",
              std::string(names::kScheme) + "://" + names::kSchemeHost + "/" + names::kInvokePath);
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
  // Set before the loop starts, so that an exit asked for by the setup hook, which runs inside the
  // loop, does quit it.
  loop_running_ = true;
  gtk_main();
  loop_running_ = false;
  // Posting is closed before the runtime shuts down: work still running on other threads then gets
  // a failure instead of queuing a job that no loop would run.
  main_.mark_ended();
  runtime_.shutdown();
  return exit_code_;
}

base::Result<void> GtkApp::exit(int code) {
  return main_.run([this, code] {
    exit_code_ = code;
    // Without a running loop there is nothing to quit, and the code is merely stored. From another
    // thread this whole step is queued, so a successful result does not mean the loop has stopped.
    if (loop_running_) gtk_main_quit();
  });
}

base::Result<void> GtkApp::run_on_main(std::function<void()> fn) { return main_.run(std::move(fn)); }

std::shared_ptr<Window> GtkApp::window(std::string_view label) const {
  std::lock_guard lock(windows_mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return nullptr;
  return it->second;
}

// Returns a snapshot, so callers can act on the windows without holding the mutex; an action that
// ends in forget_window would otherwise lock it twice.
std::vector<std::shared_ptr<Window>> GtkApp::windows() const {
  std::lock_guard lock(windows_mutex_);
  std::vector<std::shared_ptr<Window>> all;
  for (const auto& [_, w] : windows_) all.push_back(w);
  return all;
}

std::shared_ptr<WebWindow> GtkApp::window_of(WebKitWebView* view) const {
  std::lock_guard lock(windows_mutex_);
  for (const auto& [_, w] : windows_) {
    if (w->webview() == view) return w;
  }
  return nullptr;
}

void GtkApp::forget_window(const std::string& label) {
  bool last = false;
  {
    std::lock_guard lock(windows_mutex_);
    // The label may be a reference into the window being erased, as on_destroy passes its own, so
    // it must not be read after this line.
    windows_.erase(label);
    last = windows_.empty();
  }
  // Closing the last window ends the program, as users expect.
  if (last && loop_running_) gtk_main_quit();
}

base::Result<std::shared_ptr<Window>> GtkApp::create_window(WindowConfig config) {
  if (main_.here()) return create_on_main(std::move(config));
  auto made = main_.call<base::Result<std::shared_ptr<Window>>>(
      [this, config = std::move(config)]() mutable { return create_on_main(std::move(config)); });
  // This is the outer failure, when the loop never ran the job. A refusal by create_on_main
  // travels inside the value returned below.
  if (!made) return base::fail(made.error());
  return *made;
}

base::Result<std::shared_ptr<Window>> GtkApp::create_on_main(WindowConfig config) {
  if (config.label.empty()) return base::fail("a window label must not be empty");
  // The check and the insertion further down take the lock separately. No duplicate can slip in
  // between, because windows are added on the main thread alone.
  if (window(config.label)) return base::fail("a window with the label `" + config.label + "` already exists");

  auto owned_content = GObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  WebKitUserContentManager* content = owned_content.get();
  // The key and the handler live in a script world of their own, in the top
  // frame only: page scripts and frames see neither. The page's API talks
  // to that world through the shared DOM.
  auto add_script = [content](const std::string& source, const char* world) {
    g_autoptr(WebKitUserScript) script =
        world ? webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr)
              : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
  };
  add_script(world_script(), names::kBridgeWorld);
  add_script(page_api_script(), nullptr);
  if (!config.init_script.empty()) add_script(config.init_script, nullptr);

  auto win = std::make_shared<WebWindow>(*this, main_, config.label);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, names::kMessageHandler,
                                                                         names::kBridgeWorld);
  // The signal closure owns this and frees it when disconnected. The weak pointer keeps the
  // closure from prolonging the window's life; a message that arrives after the window is gone is
  // dropped.
  struct Link {
    GtkApp* app;
    std::weak_ptr<WebWindow> window;
  };
  std::string reply_signal = std::string("script-message-with-reply-received::") + names::kMessageHandler;
  g_signal_connect_data(
      content, reply_signal.c_str(),
      G_CALLBACK(
          +[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) -> gboolean {
            auto* link = static_cast<Link*>(data);
            if (auto w = link->window.lock()) link->app->transport_.receive(*w, reply, value);
            return TRUE;
          }),
      new Link{this, win}, +[](gpointer data, GClosure*) { delete static_cast<Link*>(data); }, GConnectFlags(0));

  {
    std::lock_guard lock(windows_mutex_);
    // Registered before build, which starts the page load: window_of must already find the view
    // when the page's first requests come in. A failed build takes the entry out again.
    windows_[config.label] = win;
  }
  auto built = win->build(config, content);
  if (!built) {
    forget_window(config.label);
    return base::fail(built.error());
  }
  return std::shared_ptr<Window>(win);
}

// Several listeners may share one event name; they are called in the order they were added.
void GtkApp::listen(std::string event, std::function<void(const std::string&)> fn) {
  std::lock_guard lock(listeners_mutex_);
  listeners_.emplace(std::move(event), std::move(fn));
}

base::Result<void> GtkApp::emit(std::string_view event, std::string payload_json) {
  std::string name(event);
  {
    // The listeners are copied out and called without the lock, so one of them may itself call
    // listen or emit. A listener added meanwhile first hears the next event.
    std::vector<std::function<void(const std::string&)>> local;
    {
      std::lock_guard lock(listeners_mutex_);
      auto [from, to] = listeners_.equal_range(name);
      for (auto it = from; it != to; ++it) local.push_back(it->second);
    }
    for (auto& fn : local) fn(payload_json);
  }
  // If the loop has ended this fails from other threads, although the native listeners above have
  // already run.
  return main_.run([this, name, payload = std::move(payload_json)] { emit_on_main(name, payload); });
}

void GtkApp::emit_on_main(const std::string& event, const std::string& payload) {
  // The script depends on the event alone, so it is built once and shared by all windows.
  std::string script = delivery_script(event, payload);
  for (auto& w : windows()) deliver(*static_cast<WebWindow*>(w.get()), event, script);
}

void GtkApp::emit_to_window(WebWindow& window, const std::string& event, const std::string& payload) {
  deliver(window, event, delivery_script(event, payload));
}

}  // namespace fw::gtk
