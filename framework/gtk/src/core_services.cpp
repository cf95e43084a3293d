/*
 * Answers the framework's built-in commands by looking the command's full name up in fixed tables.
 * core_service tries a table of whole names first, then hands path commands to the path service,
 * and last resolves window and webview queries against one target window. Handlers of the first
 * table settle the call themselves, while window queries return a JSON value that core_service
 * resolves for them. Nothing is stored here: state is read from GTK, GDK or the app when the call
 * arrives. A name that no branch takes ends in a rejection, so the page still gets an answer.
 */
#include "core_services.hpp"

#include <array>
#include <string_view>

#include "framework/access.hpp"
#include "framework/core/path_service.hpp"

namespace fw::gtk {

namespace {

// GTK measures in logical units, so both figures are multiplied by the scale factor to give device
// pixels: a child of 800 x 600 at scale 2 is reported as 1600 x 1200. With inner set, the window's
// single child is measured instead of the window.
Json window_size(GtkWindow* w, bool inner) {
  int width = 0, height = 0;
  if (inner) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(w));
    width = gtk_widget_get_allocated_width(child);
    height = gtk_widget_get_allocated_height(child);
  } else {
    gtk_window_get_size(w, &width, &height);
  }
  int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
  return Json{{"width", width * scale}, {"height", height * scale}};
}

// Scaled like the sizes, so that positions and sizes can be combined by the page; coordinates may
// be negative and keep their sign.
Json window_position(GtkWindow* w) {
  int x = 0, y = 0;
  gtk_window_get_position(w, &x, &y);
  int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
  return Json{{"x", x * scale}, {"y", y * scale}};
}

// A null monitor becomes JSON null, which lets callers pass on a failed lookup unchecked. Geometry
// and work area are both turned from logical units into device pixels: a monitor at x 1920 with
// scale 2 is reported at x 3840. The work area is the part of the monitor that panels and docks
// leave free.
Json monitor_json(GdkMonitor* m) {
  if (!m) return nullptr;
  GdkRectangle geometry, work;
  gdk_monitor_get_geometry(m, &geometry);
  gdk_monitor_get_workarea(m, &work);
  int scale = gdk_monitor_get_scale_factor(m);
  const char* model = gdk_monitor_get_model(m);
  return Json{{"name", model ? Json(model) : Json()},
              {"position", {{"x", geometry.x * scale}, {"y", geometry.y * scale}}},
              {"size", {{"width", geometry.width * scale}, {"height", geometry.height * scale}}},
              {"workArea",
               {{"position", {{"x", work.x * scale}, {"y", work.y * scale}}},
                {"size", {{"width", work.width * scale}, {"height", work.height * scale}}}}},
              {"scaleFactor", scale}};
}

// A widget has no GdkWindow until it is realized; until then no state counts as set and the answer
// is false.
bool has_state(GtkWindow* w, GdkWindowState state) {
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w));
  return gw && (gdk_window_get_state(gw) & state) != 0;
}

// The window a core command is about: "label" when given, else the caller.
WebWindow* target_window(GtkApp& app, WebWindow& caller, const Invoke& call) {
  // A payload that is not a JSON object, or a label that is not a string, falls through to the
  // caller. A label that names no open window gives null instead, so a command meant for another
  // window never lands on the calling one.
  if (const Json* args = std::get_if<Json>(&call.payload()); args && args->is_object()) {
    if (auto it = args->find("label"); it != args->end() && it->is_string()) {
      auto w = app.window(it->get<std::string>());
      return w ? static_cast<WebWindow*>(w.get()) : nullptr;
    }
  }
  return &caller;
}

// Null when GDK has no default display, so callers test it before asking for monitors or seats.
GdkDisplay* display() { return gdk_display_get_default(); }

// Commands answered by name alone.
using Service = void (*)(GtkApp& app, WebWindow& caller, Invoke& call);
// run has to resolve or reject the call itself, since core_service returns right after it without
// looking at the outcome.
struct ServiceRow {
  std::string_view key;
  Service run;
};

// Registers the event name with the calling window, then answers with the "handler" argument
// unchanged, or null when there is none.
void event_listen(GtkApp&, WebWindow& caller, Invoke& call) {
  auto args = call.take<std::string>("event");
  if (!args) return call.reject(args.error());
  const auto& [event] = *args;
  caller.listen_event(event);
  call.resolve(call.arg<Json>("handler").value_or(Json()));
}

void event_unlisten(GtkApp&, WebWindow&, Invoke& call) {
  auto args = call.take<std::string>("event");
  if (!args) return call.reject(args.error());
  // One document's listeners share one registration; the page script
  // filters by id, so the window keeps listening while any remain.
  call.resolve(nullptr);
}

void event_emit(GtkApp& app, WebWindow&, Invoke& call) {
  auto args = call.take<std::string>("event");
  if (!args) return call.reject(args.error());
  const auto& [event] = *args;
  // A payload that is absent or null is sent as JSON null. It is serialized with invalid UTF-8
  // replaced, because the library's default would throw on such text.
  Json payload = call.opt_arg<Json>("payload").value_or(std::nullopt).value_or(Json());
  (void)app.emit(event, payload.dump(-1, ' ', false, Json::error_handler_t::replace));
  call.resolve(nullptr);
}

// For commands with nothing to do or report: the call must still be settled, or the page would
// wait on it.
void resolve_null(GtkApp&, WebWindow&, Invoke& call) { call.resolve(nullptr); }

void app_version(GtkApp& app, WebWindow&, Invoke& call) { call.resolve(app.context().identity.version); }
void app_name(GtkApp& app, WebWindow&, Invoke& call) { call.resolve(app.context().identity.name); }
void app_identifier(GtkApp& app, WebWindow&, Invoke& call) { call.resolve(app.context().identity.identifier); }
void app_multiple_windows(GtkApp&, WebWindow&, Invoke& call) { call.resolve(true); }

void primary_monitor(GtkApp&, WebWindow&, Invoke& call) {
  GdkDisplay* d = display();
  // GDK may know of no primary monitor even when there are monitors; the page then gets null.
  call.resolve(monitor_json(d ? gdk_display_get_primary_monitor(d) : nullptr));
}

void available_monitors(GtkApp&, WebWindow&, Invoke& call) {
  GdkDisplay* d = display();
  Json all = Json::array();
  // Without a display the loop never runs and the answer is an empty array, not an error.
  for (int i = 0; d && i < gdk_display_get_n_monitors(d); ++i) {
    all.push_back(monitor_json(gdk_display_get_monitor(d, i)));
  }
  call.resolve(all);
}

void monitor_from_point(GtkApp&, WebWindow&, Invoke& call) {
  GdkDisplay* d = display();
  // Missing coordinates count as 0, and fractions are cut towards zero: 10.9 becomes 10.
  double x = call.arg<double>("x").value_or(0), y = call.arg<double>("y").value_or(0);
  GdkMonitor* m = d ? gdk_display_get_monitor_at_point(d, static_cast<int>(x), static_cast<int>(y)) : nullptr;
  call.resolve(monitor_json(m));
}

void cursor_position(GtkApp&, WebWindow&, Invoke& call) {
  GdkDisplay* d = display();
  GdkSeat* seat = d ? gdk_display_get_default_seat(d) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  // A position has no meaningful empty value, so a missing display, seat or pointer is rejected
  // rather than answered with 0, 0.
  if (!pointer) return call.reject("plugin:window|cursor_position: no pointer");
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  call.resolve(Json{{"x", x}, {"y", y}});
}

void all_labels(GtkApp& app, WebWindow&, Invoke& call) {
  Json labels = Json::array();
  for (auto& w : app.windows()) labels.push_back(w->label());
  call.resolve(labels);
}

// Keys are compared whole and before the prefix branches of core_service. Window commands listed
// here therefore run without a target window being looked up, and a "label" argument has no effect
// on them.
constexpr std::array kServices{
    ServiceRow{"plugin:event|listen", event_listen},
    ServiceRow{"plugin:event|unlisten", event_unlisten},
    ServiceRow{"plugin:event|emit", event_emit},
    ServiceRow{"plugin:event|emit_to", event_emit},
    ServiceRow{"plugin:app|version", app_version},
    ServiceRow{"plugin:app|name", app_name},
    ServiceRow{"plugin:app|identifier", app_identifier},
    ServiceRow{"plugin:app|supports_multiple_windows", app_multiple_windows},
    ServiceRow{"plugin:app|framework_version", app_version},
    ServiceRow{"plugin:app|bundle_type", resolve_null},
    // The application emits no app-level events, so listeners never fire.
    ServiceRow{"plugin:app|register_listener", resolve_null},
    ServiceRow{"plugin:app|remove_listener", resolve_null},
    ServiceRow{"plugin:resources|close", resolve_null},
    ServiceRow{"plugin:window|primary_monitor", primary_monitor},
    ServiceRow{"plugin:window|available_monitors", available_monitors},
    ServiceRow{"plugin:window|monitor_from_point", monitor_from_point},
    ServiceRow{"plugin:window|cursor_position", cursor_position},
    ServiceRow{"plugin:window|get_all_windows", all_labels},
    ServiceRow{"plugin:webview|get_all_webviews", all_labels},
};

// Window and webview queries about one window: "label" when given, else the
// caller. The name is the part after "|", shared by both plugins.
using WindowQuery = Json (*)(WebWindow& target, GtkWindow* w);
// Unlike a ServiceRow's, this run returns its answer and never sees the call; core_service has
// already made sure that w is not null.
struct WindowQueryRow {
  std::string_view name;
  WindowQuery run;
};

// A window that is not yet realized is on no monitor and gives null. The display needs no test of
// its own, as a GdkWindow exists only on an open display.
Json current_monitor(WebWindow&, GtkWindow* w) {
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w));
  return monitor_json(gw ? gdk_display_get_monitor_at_window(display(), gw) : nullptr);
}
// GTK returns null for a window without a title; the page gets an empty string, so the type stays
// the same.
Json title(WebWindow&, GtkWindow* w) {
  const char* text = gtk_window_get_title(w);
  return std::string(text ? text : "");
}
Json scale_factor(WebWindow&, GtkWindow* w) { return gtk_widget_get_scale_factor(GTK_WIDGET(w)); }
Json inner_size(WebWindow&, GtkWindow* w) { return window_size(w, true); }
Json outer_size(WebWindow&, GtkWindow* w) { return window_size(w, false); }
Json position(WebWindow&, GtkWindow* w) { return window_position(w); }
Json is_fullscreen(WebWindow&, GtkWindow* w) { return has_state(w, GDK_WINDOW_STATE_FULLSCREEN); }
Json is_minimized(WebWindow&, GtkWindow* w) { return has_state(w, GDK_WINDOW_STATE_ICONIFIED); }
Json is_maximized(WebWindow&, GtkWindow* w) { return has_state(w, GDK_WINDOW_STATE_MAXIMIZED); }
// gboolean is an int: without the cast here and in the queries below, the JSON would hold 1 or 0
// instead of true or false.
Json is_focused(WebWindow&, GtkWindow* w) { return static_cast<bool>(gtk_window_is_active(w)); }
Json is_decorated(WebWindow&, GtkWindow* w) { return static_cast<bool>(gtk_window_get_decorated(w)); }
Json is_resizable(WebWindow&, GtkWindow* w) { return static_cast<bool>(gtk_window_get_resizable(w)); }
Json always_true(WebWindow&, GtkWindow*) { return true; }
Json is_visible(WebWindow&, GtkWindow* w) { return static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(w))); }
Json is_always_on_top(WebWindow&, GtkWindow* w) { return has_state(w, GDK_WINDOW_STATE_ABOVE); }
// Reads the application-wide GTK preference, so the answer is the same for whichever window is
// asked about. The variable must be a gboolean, because g_object_get writes through the pointer
// with that type's size.
Json theme(WebWindow&, GtkWindow*) {
  gboolean dark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  return dark ? "dark" : "light";
}
// Changes the window, unlike the other rows of its table. The choice rests on the state GDK
// currently reports, so an unrealized window is maximized.
Json toggle_maximize(WebWindow& target, GtkWindow* w) {
  (void)(has_state(w, GDK_WINDOW_STATE_MAXIMIZED) ? target.unmaximize() : target.maximize());
  return nullptr;
}

// Names stand without their plugin prefix, so one row serves both "plugin:window|" and
// "plugin:webview|". Several names may share one function; a new query needs only a function and a
// row.
constexpr std::array kWindowQueries{
    WindowQueryRow{"current_monitor", current_monitor},
    WindowQueryRow{"title", title},
    WindowQueryRow{"scale_factor", scale_factor},
    WindowQueryRow{"inner_size", inner_size},
    WindowQueryRow{"webview_size", inner_size},
    WindowQueryRow{"outer_size", outer_size},
    WindowQueryRow{"inner_position", position},
    WindowQueryRow{"outer_position", position},
    WindowQueryRow{"webview_position", position},
    WindowQueryRow{"is_fullscreen", is_fullscreen},
    WindowQueryRow{"is_minimized", is_minimized},
    WindowQueryRow{"is_maximized", is_maximized},
    WindowQueryRow{"is_focused", is_focused},
    WindowQueryRow{"is_decorated", is_decorated},
    WindowQueryRow{"is_resizable", is_resizable},
    WindowQueryRow{"is_maximizable", is_resizable},
    WindowQueryRow{"is_minimizable", always_true},
    WindowQueryRow{"is_closable", always_true},
    WindowQueryRow{"is_enabled", always_true},
    WindowQueryRow{"is_visible", is_visible},
    WindowQueryRow{"is_always_on_top", is_always_on_top},
    WindowQueryRow{"theme", theme},
    WindowQueryRow{"internal_toggle_maximize", toggle_maximize},
};

// Works for tables whose rows have a name member. The result points into the table itself and is
// null when no row matches.
template <class Rows>
auto find_row(const Rows& rows, std::string_view name) -> decltype(&rows[0]) {
  for (const auto& row : rows) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

}  // namespace

bool core_service(GtkApp& app, WebWindow& caller, Invoke& call) {
  const std::string& key = call.command;
  for (const ServiceRow& row : kServices) {
    // The comma runs the handler, which returns nothing, and then yields true as the function's
    // result.
    if (row.key == key) return row.run(app, caller, call), true;
  }
  if (key.starts_with("plugin:path|")) {
    // The prefix is 12 characters long, so "plugin:path|join" is passed on as "join". A payload
    // that is not JSON counts as an empty object.
    const Json* args = std::get_if<Json>(&call.payload());
    call.answer(path::run(std::string_view(key).substr(12), args ? *args : Json::object(), app.context().identity));
    return true;
  }
  if (key.starts_with("plugin:window|") || key.starts_with("plugin:webview|")) {
    WebWindow* target = target_window(app, caller, call);
    // Tested before the name is looked up: an unknown query about a closed window is refused as a
    // missing window, not as an unavailable command.
    if (!target || !target->gtk_window()) return call.reject(kWindowGone), true;
    // In "plugin:window|title" the bar is at index 13, so the name starts at 14. A name without a
    // row falls through to the rejection below.
    if (auto* row = find_row(kWindowQueries, std::string_view(key).substr(key.find('|') + 1))) {
      return call.resolve(row->run(*target, target->gtk_window())), true;
    }
  }
  // Granted but not provided by this framework (menus, trays, images...).
  call.reject(key + ": not available in this shell");
  return true;
}

}  // namespace fw::gtk
