// A GTK window holding one WebKit webview.
#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "framework/core/window_geometry.hpp"
#include "framework/window.hpp"
#include "main_thread.hpp"

namespace fw::gtk {

class GtkApp;

class WebWindow final : public Window, public std::enable_shared_from_this<WebWindow> {
 public:
  WebWindow(GtkApp& app, MainThread& main, std::string label);
  ~WebWindow() override;

  // Main thread only: builds the widgets and starts loading.
  base::Result<void> build(const WindowConfig& config, WebKitUserContentManager* content);

  const std::string& label() const override { return label_; }
  base::Result<void> show() override;
  base::Result<void> hide() override;
  base::Result<void> focus() override;
  base::Result<void> set_size(double width, double height) override;
  base::Result<void> center() override;
  base::Result<void> close() override;
  base::Result<void> maximize() override;
  base::Result<void> unmaximize() override;
  base::Result<void> set_fullscreen(bool on) override;
  base::Result<void> set_decorations(bool on) override;
  base::Result<std::string> url() const override;
  base::Result<void> load_url(const std::string& address) override;
  base::Result<void> clear_browsing_data() override;
  base::Result<void> with_webview(std::function<void(WebKitWebView*)> fn) override;
  base::Result<void> on_event(std::function<void(WindowEvent)> handler) override;

  // Main thread only.
  WebKitWebView* webview() const { return webview_; }
  GtkWindow* gtk_window() const { return window_; }
  // The address of the document now shown: changes when a load commits (or
  // the document changes its own address), not when a navigation starts.
  const std::string& committed_address() const { return committed_; }
  void listen_event(const std::string& event) { listened_.insert(event); }
  void unlisten_event(const std::string& event) { listened_.erase(event); }
  bool listens(const std::string& event) const { return listened_.contains(event); }

 private:
  // Runs op on the main thread with the live widgets; fails when the window is gone.
  base::Result<void> request(std::function<void(WebWindow&)> op);
  void fire(WindowEvent e);
  void on_configure(geometry::Size now);
  geometry::Extents frame_extents();
  void move_to_centre(geometry::Size content);
  static void on_destroy(GtkWidget*, gpointer self);

  GtkApp& app_;
  MainThread& main_;
  std::string label_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* webview_ = nullptr;
  std::vector<std::function<void(WindowEvent)>> handlers_;  // main thread
  std::set<std::string> listened_;                          // main thread
  std::string committed_;                                   // main thread
  bool provisional_ = false;                                // main thread
  std::optional<geometry::Size> min_size_;                  // main thread
  // The size a resize will give and center() has not yet used: the window
  // manager applies a resize later, so the window's own size is still the old one.
  std::optional<geometry::Size> resize_to_;  // main thread
  // A centring that waits for the window to take this size (until the deadline).
  std::optional<geometry::Size> centre_for_;     // main thread
  gint64 centre_until_ = 0;                      // main thread, monotonic µs
  std::optional<geometry::Extents> last_frame_;  // main thread
  static constexpr gint64 kRecentreWindow = 5 * G_USEC_PER_SEC;
  std::atomic<bool> gone_{false};
};

}  // namespace fw::gtk
