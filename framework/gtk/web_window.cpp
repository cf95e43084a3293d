/*
 * Drives one GTK top-level window and the webview inside it, and lets callers on other threads use
 * them. Apart from build, the operations that touch widgets are passed as closures through request
 * to the main thread, where the widgets and the unlocked state live. Signal handlers connected in
 * build feed the other direction: they track the committed address and pass window events to fire.
 * Destruction of the GTK window ends it all through on_destroy, after which new calls fail with
 * kWindowGone.
 */
#include "framework/gtk/web_window.hpp"

#include <tuple>

#include "framework/app.hpp"
#include "framework/gtk/gtk_app.hpp"

namespace fw::gtk {

// No widget exists until build runs; before that, request skips its operation and url answers
// kWindowGone. The app and main-thread objects are held by reference and must outlive this one.
WebWindow::WebWindow(GtkApp& app, MainThread& main, std::string label)
    : app_(app), main_(main), label_(std::move(label)) {}

WebWindow::~WebWindow() = default;

// Signals are connected before the load starts, so the first document's load events are seen too.
// An invisible window still loads its page.
Result<void> WebWindow::build(const WindowConfig& config, WebKitUserContentManager* content) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, config.title.c_str());
  gtk_window_set_default_size(window_, static_cast<int>(config.width), static_cast<int>(config.height));
  gtk_window_set_resizable(window_, config.resizable);
  gtk_window_set_decorated(window_, config.decorations);
  if (config.min_size) {
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(config.min_size->first);
    hints.min_height = static_cast<int>(config.min_size->second);
    gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  // The pixbuf borrows the RGBA bytes rather than copying them, so the icon data must stay alive
  // as long as the window uses it. A row is width * 4 bytes: 128 for a 32-pixel icon.
  if (auto* icon = app_.context().icon.rgba) {
    const auto& i = app_.context().icon;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon, GDK_COLORSPACE_RGB, TRUE, 8, i.width, i.height, i.width * 4,
                                                 nullptr, nullptr);
    gtk_window_set_icon(window_, pixbuf);
    g_object_unref(pixbuf);
  }

  webview_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(webview_));

  // GTK gets a bare pointer without a reference, here and in the connections below, so this object
  // must stay alive until the window is destroyed.
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     static_cast<WebWindow*>(self)->fire(WindowEvent::Focused);
                     // FALSE lets GTK carry on with its own focus handling.
                     return FALSE;
                   }), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     static_cast<WebWindow*>(self)->fire(WindowEvent::Unfocused);
                     return FALSE;
                   }), this);
  // The view's address moves to a new page as soon as its load starts, while
  // the old document still runs: calls are judged by the committed address.
  g_signal_connect(webview_, "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent e, gpointer data) {
                     auto* self = static_cast<WebWindow*>(data);
                     // From page A to B: the start sets the flag, so the address change to B is
                     // ignored; the commit then stores B.
                     if (e == WEBKIT_LOAD_STARTED) self->provisional_ = true;
                     if (e == WEBKIT_LOAD_COMMITTED) {
                       self->provisional_ = false;
                       const char* uri = webkit_web_view_get_uri(view);
                       self->committed_ = uri ? uri : "";
                       self->listened_.clear();  // a new document starts without listeners
                     }
                     // A load that fails before committing also ends here, which clears the flag
                     // and leaves the old document's address in place.
                     if (e == WEBKIT_LOAD_FINISHED) self->provisional_ = false;
                   }), this);
  // Same-document changes (history API, fragments) keep the document.
  g_signal_connect(webview_, "notify::uri", G_CALLBACK(+[](WebKitWebView* view, GParamSpec*, gpointer data) {
                     auto* self = static_cast<WebWindow*>(data);
                     if (self->provisional_) return;
                     const char* uri = webkit_web_view_get_uri(view);
                     self->committed_ = uri ? uri : "";
                   }), this);

  // Asked for before the window is shown, so that it can appear maximized at once.
  if (config.maximized) gtk_window_maximize(window_);
  gtk_widget_show(GTK_WIDGET(webview_));
  if (config.visible) {
    if (config.focused) gtk_window_present(window_);
    else gtk_widget_show(GTK_WIDGET(window_));
  }

  std::string address;
  if (auto* web = std::get_if<std::string>(&config.address)) {
    address = *web;
  } else {
    address = std::string(GtkApp::kScheme) + "://" + GtkApp::kSchemeHost + "/" + std::get<AppPage>(config.address).path;
  }
  webkit_web_view_load_uri(webview_, address.c_str());
  return {};
}

// The order matters. gone_ is set first, so a Destroyed handler that calls back into the window
// gets kWindowGone; the pointers are cleared next, so work already queued finds no widgets.
// Nothing may touch self after forget_window.
void WebWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  self->gone_.store(true);
  self->fire(WindowEvent::Destroyed);
  self->webview_ = nullptr;
  self->window_ = nullptr;
  self->app_.forget_window(self->label_);  // may drop the last reference
}

// Main thread only. Handlers run in the order they were registered.
void WebWindow::fire(WindowEvent e) {
  auto handlers = handlers_;  // a handler may register another
  for (auto& h : handlers) h(e);
}

// The closure owns a reference, so the object survives while the work is queued.
Result<void> WebWindow::request(std::function<void(WebWindow&)> op) {
  if (gone_.load()) return fail(kWindowGone);
  auto self = shared_from_this();
  return main_.run([self, op = std::move(op)] {
    // The window may have been destroyed since the first check; op is then skipped, so it can rely
    // on live widgets.
    if (self->gone_.load() || !self->window_) return;
    op(*self);
  });
}

Result<void> WebWindow::show() {
  return request([](WebWindow& w) { gtk_widget_show(GTK_WIDGET(w.window_)); });
}
Result<void> WebWindow::hide() {
  return request([](WebWindow& w) { gtk_widget_hide(GTK_WIDGET(w.window_)); });
}
Result<void> WebWindow::focus() {
  return request([](WebWindow& w) { gtk_window_present(w.window_); });
}
Result<void> WebWindow::set_size(double width, double height) {
  return request([width, height](WebWindow& w) {
    // Fractions are cut off: 800.9 becomes 800. The size is kept because the resize takes effect
    // later, and center would otherwise read the old one.
    w.requested_size_ = std::pair{static_cast<int>(width), static_cast<int>(height)};
    gtk_window_resize(w.window_, w.requested_size_->first, w.requested_size_->second);
  });
}
Result<void> WebWindow::center() {
  return request([](WebWindow& w) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w.window_));
    GdkMonitor* monitor = nullptr;
    // A window not yet realized has no GdkWindow, and a display may name no primary monitor, hence
    // the two fallbacks. With no monitor at all the window stays put and the requested size is
    // kept.
    if (GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w.window_))) monitor = gdk_display_get_monitor_at_window(display, gw);
    if (!monitor) monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return;
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    int width = 0, height = 0;
    if (w.requested_size_) std::tie(width, height) = *w.requested_size_;
    else gtk_window_get_size(w.window_, &width, &height);
    // Used once: later calls measure the window itself, which the user may have resized.
    w.requested_size_.reset();
    // The work area's origin is added because positions span all monitors. For 800x600 in a
    // 1920x1040 area at (0, 40), the window goes to (560, 260).
    gtk_window_move(w.window_, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
  });
}
Result<void> WebWindow::close() {
  // Destroying the widget runs on_destroy within this call; the reference held by request keeps
  // the object alive meanwhile.
  return request([](WebWindow& w) { gtk_widget_destroy(GTK_WIDGET(w.window_)); });
}
Result<void> WebWindow::maximize() {
  return request([](WebWindow& w) { gtk_window_maximize(w.window_); });
}
Result<void> WebWindow::unmaximize() {
  return request([](WebWindow& w) { gtk_window_unmaximize(w.window_); });
}
Result<void> WebWindow::set_fullscreen(bool on) {
  return request([on](WebWindow& w) {
    if (on) gtk_window_fullscreen(w.window_);
    else gtk_window_unfullscreen(w.window_);
  });
}
Result<void> WebWindow::set_decorations(bool on) {
  return request([on](WebWindow& w) { gtk_window_set_decorated(w.window_, on); });
}

// Gives the committed address, so during a pending navigation it is still the old page's. It is
// copied on the main thread, the only one that may read it.
Result<std::string> WebWindow::url() const {
  if (gone_.load()) return fail(kWindowGone);
  auto self = std::const_pointer_cast<WebWindow>(shared_from_this());
  auto got = main_.call<std::optional<std::string>>([self]() -> std::optional<std::string> {
    // An empty optional marks a window that went away, as distinct from an error of the call
    // itself.
    if (!self->webview_) return std::nullopt;
    return self->committed_;
  });
  if (!got) return fail(got.error());
  if (!*got) return fail(kWindowGone);
  return **got;
}

Result<void> WebWindow::load_url(const std::string& address) {
  return request([address](WebWindow& w) { webkit_web_view_load_uri(w.webview_, address.c_str()); });
}

Result<void> WebWindow::clear_browsing_data() {
  return request([](WebWindow& w) {
    WebKitWebsiteDataManager* data = webkit_web_view_get_website_data_manager(w.webview_);
    // A timespan of 0 means data of any age. The clearing is asynchronous and has no callback, so
    // success here means only that it was started.
    webkit_website_data_manager_clear(data, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr, nullptr, nullptr);
  });
}

Result<void> WebWindow::with_webview(std::function<void(WebKitWebView*)> fn) {
  return request([fn = std::move(fn)](WebWindow& w) { fn(w.webview_); });
}

// An event fired before the posted step runs does not reach the new handler.
Result<void> WebWindow::on_event(std::function<void(WindowEvent)> handler) {
  if (gone_.load()) return fail(kWindowGone);
  auto self = shared_from_this();
  // Takes effect when the loop processes it, also on the main thread.
  return main_.post([self, handler = std::move(handler)] { self->handlers_.push_back(handler); });
}

}  // namespace fw::gtk
