/*
 * Holds one top-level GTK window with its web view and turns calls from any thread into operations
 * on the main thread. The public operations go through request, which keeps the object alive until
 * the work has run and skips it once the window is destroyed. Load signals maintain the committed
 * address, by which calls and downloads are judged. Centring takes two steps, a move at once and
 * another when the window reports the expected size. Destruction clears the widget pointers and
 * then takes the window out of the app.
 */
#include "web_window.hpp"

#include "file_drop_target.hpp"
#include "framework/app.hpp"
#include "framework/names.hpp"
#include "gobject_ref.hpp"
#include "gtk_app.hpp"

namespace fw::gtk {

WebWindow::WebWindow(GtkApp& app, MainThread& main, std::string label)
    : app_(app), main_(main), label_(std::move(label)) {}

WebWindow::~WebWindow() = default;

base::Result<void> WebWindow::build(const WindowConfig& config, WebKitUserContentManager* content) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, config.title.c_str());
  gtk_window_set_default_size(window_, geometry::whole_pixels(config.width), geometry::whole_pixels(config.height));
  gtk_window_set_resizable(window_, config.resizable);
  gtk_window_set_decorated(window_, config.decorations);
  if (config.min_size) {
    // Kept besides the hint, because set_size needs it to foresee the size the window will take.
    min_size_ =
        geometry::Size{geometry::whole_pixels(config.min_size->first), geometry::whole_pixels(config.min_size->second)};
    GdkGeometry hints{};
    hints.min_width = min_size_->width;
    hints.min_height = min_size_->height;
    gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (auto* icon = app_.context().icon.rgba) {
    const auto& i = app_.context().icon;
    // The pixbuf borrows the pixels without copying or freeing them, so the context's icon data
    // must stay valid. Rows are packed at four bytes a pixel: an icon 32 wide has rows of 128
    // bytes.
    auto pixbuf = GObjectRef<GdkPixbuf>::adopt(
        gdk_pixbuf_new_from_data(icon, GDK_COLORSPACE_RGB, TRUE, 8, i.width, i.height, i.width * 4, nullptr, nullptr));
    gtk_window_set_icon(window_, pixbuf.get());
  }

  webview_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(webview_));
  if (config.drag_drop) {
    // The view holds this callback, so a weak pointer is used to keep it from prolonging the life
    // of its own window object.
    take_file_drops(webview_, [self = weak_from_this()](const char* event, const std::string& payload) {
      if (auto w = self.lock()) w->app_.emit_to_window(*w, event, payload);
    });
  }

  // The handlers receive a plain pointer to this object. The app's window map holds a reference
  // until on_destroy has it removed.
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "configure-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventConfigure* e, gpointer self) -> gboolean {
                     static_cast<WebWindow*>(self)->on_configure(geometry::Size{e->width, e->height});
                     return FALSE;
                   }),
                   this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     static_cast<WebWindow*>(self)->fire(WindowEvent::Focused);
                     return FALSE;
                   }),
                   this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     static_cast<WebWindow*>(self)->fire(WindowEvent::Unfocused);
                     return FALSE;
                   }),
                   this);
  // The view's address moves to a new page as soon as its load starts, while
  // the old document still runs: calls are judged by the committed address.
  g_signal_connect(webview_, "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent e, gpointer data) {
                     auto* self = static_cast<WebWindow*>(data);
                     // From here to the commit the view may name a page that is not shown yet:
                     // going from page A to B, committed_ stays A until B's document replaces it.
                     if (e == WEBKIT_LOAD_STARTED) self->provisional_ = true;
                     if (e == WEBKIT_LOAD_COMMITTED) {
                       self->provisional_ = false;
                       const char* uri = webkit_web_view_get_uri(view);
                       self->committed_ = uri ? uri : "";
                       self->listened_.clear();  // a new document starts without listeners
                     }
                     // A load that fails before its commit also finishes. Without this line the
                     // flag would stay set and later same-document changes would be ignored.
                     if (e == WEBKIT_LOAD_FINISHED) self->provisional_ = false;
                   }),
                   this);
  // Same-document changes (history API, fragments) keep the document.
  g_signal_connect(webview_, "notify::uri", G_CALLBACK(+[](WebKitWebView* view, GParamSpec*, gpointer data) {
                     auto* self = static_cast<WebWindow*>(data);
                     if (self->provisional_) return;
                     const char* uri = webkit_web_view_get_uri(view);
                     self->committed_ = uri ? uri : "";
                   }),
                   this);

  if (config.maximized) gtk_window_maximize(window_);
  // Shown on its own even if the window stays hidden, because show() later shows the window widget
  // alone.
  gtk_widget_show(GTK_WIDGET(webview_));
  if (config.visible) {
    if (config.focused)
      gtk_window_present(window_);
    else
      gtk_widget_show(GTK_WIDGET(window_));
  }

  std::string address;
  if (auto* web = std::get_if<std::string>(&config.address)) {
    address = *web;
  } else {
    // A page path of settings.html becomes an address on the app's own scheme, which the scheme
    // handler looks up as settings.html.
    address = std::string(names::kScheme) + "://" + names::kSchemeHost + "/" + std::get<AppPage>(config.address).path;
  }
  webkit_web_view_load_uri(webview_, address.c_str());
  // Success means the window exists and the load was started; a page that fails to load is not
  // reported here.
  return {};
}

void WebWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  // The order matters: marking the window gone first makes new requests fail, even those from the
  // handlers fired next. The pointers are cleared before the app lets go, since nothing may touch
  // this object afterwards.
  self->gone_.store(true);
  self->fire(WindowEvent::Destroyed);
  self->webview_ = nullptr;
  self->window_ = nullptr;
  self->app_.forget_window(self->label_);  // may drop the last reference
}

void WebWindow::fire(WindowEvent e) {
  auto handlers = handlers_;  // a handler may register another
  for (auto& h : handlers) h(e);
}

// The state is checked twice: here to fail at once, and again in the job, because the window may
// be destroyed while the job waits. Success therefore means the operation was run or queued, not
// that it took effect.
base::Result<void> WebWindow::request(std::function<void(WebWindow&)> op) {
  if (gone_.load()) return base::fail(kWindowGone);
  auto self = shared_from_this();
  return main_.run([self, op = std::move(op)] {
    if (self->gone_.load() || !self->window_) return;
    op(*self);
  });
}

base::Result<void> WebWindow::show() {
  return request([](WebWindow& w) { gtk_widget_show(GTK_WIDGET(w.window_)); });
}
base::Result<void> WebWindow::hide() {
  return request([](WebWindow& w) { gtk_widget_hide(GTK_WIDGET(w.window_)); });
}
base::Result<void> WebWindow::focus() {
  return request([](WebWindow& w) { gtk_window_present(w.window_); });
}
base::Result<void> WebWindow::set_size(double width, double height) {
  return request([width, height](WebWindow& w) {
    geometry::Size asked{geometry::whole_pixels(width), geometry::whole_pixels(height)};
    // The window still reports its old size until the resize is applied, so the expected size is
    // remembered for a center() that follows.
    w.resize_to_ = geometry::size_taken(asked, w.min_size_);
    gtk_window_resize(w.window_, asked.width, asked.height);
  });
}
base::Result<void> WebWindow::center() {
  return request([](WebWindow& w) {
    // The window manager applies a resize (and leaving the maximised or full
    // screen state) later: centre for the size the window will take now,
    // and again when it has taken it, with the frame it then has.
    geometry::Size content;
    if (w.resize_to_)
      content = *w.resize_to_;
    else
      gtk_window_get_size(w.window_, &content.width, &content.height);
    // Used once: a later center() without a new set_size measures the window as it then is.
    w.resize_to_.reset();
    w.centre_for_ = content;
    // The deadline, in microseconds of the monotonic clock, stops a much later resize by the user
    // from moving the window.
    w.centre_until_ = g_get_monotonic_time() + kRecentreWindow;
    w.move_to_centre(content);
  });
}

void WebWindow::on_configure(geometry::Size now) {
  if (!centre_for_) return;
  if (g_get_monotonic_time() > centre_until_) {
    centre_for_.reset();
    return;
  }
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window_));
  // The wish to centre is kept while the window is still maximised or full screen, so a configure
  // after it leaves that state can settle it.
  if (!gw || (gdk_window_get_state(gw) & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN))) return;
  // Configures of earlier requests may still come in: only the size the
  // window was asked to take settles the position.
  if (!(now == *centre_for_)) return;
  // Cleared before the move, because moving brings a configure of its own, which must not start
  // another move.
  centre_for_.reset();
  move_to_centre(now);
}

geometry::Extents WebWindow::frame_extents() {
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window_));
  // A window not yet realised or without decorations counts as having no frame.
  if (!gw || !gtk_window_get_decorated(window_)) return {};
  bool normal = !(gdk_window_get_state(gw) & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN));
  // A maximised or full-screen window has a smaller frame than it will have
  // once it leaves that state: use the frame last seen in the normal state.
  if (!normal && last_frame_) return *last_frame_;
  GdkRectangle frame;
  gdk_window_get_frame_extents(gw, &frame);
  int x = 0, y = 0;
  gdk_window_get_origin(gw, &x, &y);
  // The frame is the outer rectangle and the origin the content's corner. A frame at 100,100 of
  // 810 by 640 around content at 105,130 of 800 by 600 gives left 5, top 30, right 810 - 800 - 5 =
  // 5 and bottom 640 - 600 - 30 = 10.
  geometry::Extents e{x - frame.x, 0, y - frame.y, 0};
  e.right = frame.width - gdk_window_get_width(gw) - e.left;
  e.bottom = frame.height - gdk_window_get_height(gw) - e.top;
  // A negative border means the frame and content figures do not fit together; the last good frame
  // is used, or none.
  if (e.left < 0 || e.right < 0 || e.top < 0 || e.bottom < 0) return last_frame_.value_or(geometry::Extents{});
  if (normal) last_frame_ = e;
  return e;
}

void WebWindow::move_to_centre(geometry::Size content) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkMonitor* monitor = nullptr;
  if (GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window_)))
    monitor = gdk_display_get_monitor_at_window(display, gw);
  // Falls back from the window's own monitor to the primary and then the first one; with no
  // monitor at all the window is not moved.
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return;
  GdkRectangle area;
  // The work area leaves out panels and docks, so the window is centred in the space that is free.
  gdk_monitor_get_workarea(monitor, &area);
  // With the default gravity the position moved to is the frame's corner.
  auto at = geometry::centred_frame_origin({area.x, area.y, area.width, area.height}, content, frame_extents());
  gtk_window_move(window_, at.x, at.y);
}
base::Result<void> WebWindow::close() {
  // Destroying runs on_destroy before this call returns, and that drops the app's reference; the
  // one held by request keeps the object alive until the operation is over.
  return request([](WebWindow& w) { gtk_widget_destroy(GTK_WIDGET(w.window_)); });
}
base::Result<void> WebWindow::maximize() {
  return request([](WebWindow& w) { gtk_window_maximize(w.window_); });
}
base::Result<void> WebWindow::unmaximize() {
  return request([](WebWindow& w) { gtk_window_unmaximize(w.window_); });
}
base::Result<void> WebWindow::set_fullscreen(bool on) {
  return request([on](WebWindow& w) {
    if (on)
      gtk_window_fullscreen(w.window_);
    else
      gtk_window_unfullscreen(w.window_);
  });
}
base::Result<void> WebWindow::set_decorations(bool on) {
  return request([on](WebWindow& w) { gtk_window_set_decorated(w.window_, on); });
}

// From another thread this blocks until the main thread answers. An empty optional means the
// window was destroyed meanwhile, which keeps that case apart from a page with an empty address.
base::Result<std::string> WebWindow::url() const {
  if (gone_.load()) return base::fail(kWindowGone);
  auto self = std::const_pointer_cast<WebWindow>(shared_from_this());
  auto got = main_.call<std::optional<std::string>>([self]() -> std::optional<std::string> {
    if (!self->webview_) return std::nullopt;
    return self->committed_;
  });
  if (!got) return base::fail(got.error());
  if (!*got) return base::fail(kWindowGone);
  return **got;
}

base::Result<void> WebWindow::load_url(const std::string& address) {
  // The load is merely started, so url() keeps giving the old address until the new page is
  // committed.
  return request([address](WebWindow& w) { webkit_web_view_load_uri(w.webview_, address.c_str()); });
}

base::Result<void> WebWindow::clear_browsing_data() {
  return request([](WebWindow& w) {
    WebKitWebsiteDataManager* data = webkit_web_view_get_website_data_manager(w.webview_);
    // A time span of zero clears data of any age. The data manager belongs to the web context the
    // windows share, so the other windows lose their data too, and completion is not reported.
    webkit_website_data_manager_clear(data, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr, nullptr, nullptr);
  });
}

base::Result<void> WebWindow::with_webview(std::function<void(WebKitWebView*)> fn) {
  // The function runs on the main thread and must not keep the view beyond the life of the window.
  return request([fn = std::move(fn)](WebWindow& w) { fn(w.webview_); });
}

base::Result<void> WebWindow::on_event(std::function<void(WindowEvent)> handler) {
  if (gone_.load()) return base::fail(kWindowGone);
  auto self = shared_from_this();
  // Takes effect when the loop processes it, also on the main thread.
  return main_.post([self, handler = std::move(handler)] { self->handlers_.push_back(handler); });
}

}  // namespace fw::gtk
