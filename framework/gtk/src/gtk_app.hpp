// The GTK implementation of fw::App.
#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <mutex>
#include <string>

#include "bridge_transport.hpp"
#include "framework/app.hpp"
#include "framework/core/bridge_gate.hpp"
#include "framework/core/refusal_log.hpp"
#include "main_thread.hpp"
#include "web_window.hpp"

namespace fw::gtk {

// Ties the windows, the bridge and the main loop together. Lookups, listening and emitting lock or
// hand over as needed and may come from other threads; the private helpers that touch GTK or
// WebKit expect the main thread.
class GtkApp final : public App {
 public:
  GtkApp(AppContext context, InvokeHandler handler, SetupHook setup);
  ~GtkApp() override;

  int run() override;
  std::shared_ptr<Window> window(std::string_view label) const override;
  std::vector<std::shared_ptr<Window>> windows() const override;
  base::Result<std::shared_ptr<Window>> create_window(WindowConfig config) override;
  base::Result<void> run_on_main(std::function<void()> fn) override;
  bool on_main_thread() const override { return main_.here(); }
  base::Result<void> exit(int code) override;
  base::Result<void> emit(std::string_view event, std::string payload_json) override;
  void listen(std::string event, std::function<void(const std::string&)> fn) override;
  Runtime& runtime() override { return runtime_; }
  const AppContext& context() const override { return context_; }

  // Main thread only.
  void forget_window(const std::string& label);
  // Sends an event to the pages of one window only, when they listen (main thread).
  void emit_to_window(WebWindow& window, const std::string& event, const std::string& payload);

 private:
  base::Result<std::shared_ptr<Window>> create_on_main(WindowConfig config);
  void prepare_context();
  // Whether a download a page started in this view goes on (main thread).
  bool keeps_download(WebKitWebView* view, std::string_view request_uri) const;
  std::string page_api_script() const;
  std::string world_script() const;
  BridgeGate::Settings gate_settings(InvokeHandler handler);
  void emit_on_main(const std::string& event, const std::string& payload);
  std::shared_ptr<WebWindow> window_of(WebKitWebView* view) const;

  // The order of the members from here to transport_ matters: later ones are built from earlier
  // ones and are destroyed before them.
  AppContext context_;
  SetupHook setup_;
  MainThread main_;
  Runtime runtime_;
  RefusalLog refusals_;
  BridgeGate gate_;
  BridgeTransport transport_;
  // Borrowed from WebKit, so it is not released here.
  WebKitWebContext* web_context_ = nullptr;
  gulong downloads_handler_ = 0;
  int exit_code_ = 0;
  // Not atomic: it is read and written on the main thread alone, which is why exit checks it
  // inside the queued step.
  bool loop_running_ = false;

  // Guards windows_, and is mutable because the const lookups lock it too.
  mutable std::mutex windows_mutex_;
  // Keeps a window alive from create_on_main until forget_window. The transparent comparison
  // allows lookups by string_view.
  std::map<std::string, std::shared_ptr<WebWindow>, std::less<>> windows_;
  std::mutex listeners_mutex_;
  std::multimap<std::string, std::function<void(const std::string&)>> listeners_;
};

}  // namespace fw::gtk
