// The framework's own commands ("plugin:<plugin>|<command>") that pages may
// call once the access test has passed. Main thread.
#include "framework/core/path_service.hpp"
#include "framework/gtk/gtk_app.hpp"

namespace fw::gtk {

namespace {

// GTK measures in logical pixels, so the results are multiplied by the scale factor: a width of
// 800 at scale 2 is reported as 1600. The inner size is the space allotted to the window's child.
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

// Scaled like window_size, so positions and sizes share one unit.
Json window_position(GtkWindow* w) {
  int x = 0, y = 0;
  gtk_window_get_position(w, &x, &y);
  int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
  return Json{{"x", x * scale}, {"y", y * scale}};
}

// A null monitor becomes JSON null, which lets callers pass on a failed lookup without testing it.
// Positions and sizes are multiplied by this monitor's own scale factor.
Json monitor_json(GdkMonitor* m) {
  if (!m) return nullptr;
  GdkRectangle geometry, work;
  gdk_monitor_get_geometry(m, &geometry);
  gdk_monitor_get_workarea(m, &work);
  int scale = gdk_monitor_get_scale_factor(m);
  const char* model = gdk_monitor_get_model(m);
  // GDK may not know the model, and a null pointer must not reach the Json text constructor, so
  // the name is null then.
  return Json{{"name", model ? Json(model) : Json()},
              {"position", {{"x", geometry.x * scale}, {"y", geometry.y * scale}}},
              {"size", {{"width", geometry.width * scale}, {"height", geometry.height * scale}}},
              {"workArea",
               {{"position", {{"x", work.x * scale}, {"y", work.y * scale}}},
                {"size", {{"width", work.width * scale}, {"height", work.height * scale}}}}},
              {"scaleFactor", scale}};
}

// The GdkWindow exists only once the widget is realized; before that every state reads as false.
bool has_state(GtkWindow* w, GdkWindowState state) {
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w));
  return gw && (gdk_window_get_state(gw) & state) != 0;
}

// The window a core command is about: "label" when given, else the caller.
WebWindow* target_window(GtkApp& app, WebWindow& caller, const Invoke& call) {
  // Arguments that are not a JSON object, or a "label" that is not a text, fall through to the
  // caller. A label that names no window gives null instead, so a command meant for a closed
  // window is not applied to the caller.
  if (const Json* args = std::get_if<Json>(&call.args); args && args->is_object()) {
    if (auto it = args->find("label"); it != args->end() && it->is_string()) {
      auto w = app.window(it->get<std::string>());
      return w ? static_cast<WebWindow*>(w.get()) : nullptr;
    }
  }
  return &caller;
}

}  // namespace

// Each branch answers the call exactly once and returns true, including the final rejection. The
// order of the tests matters: commands that need no target window come before the general window
// branch, and window names that branch does not know fall out of it to that rejection.
bool GtkApp::core_service(WebWindow& caller, Invoke& call) {
  const std::string& key = call.command;
  auto text_arg = [&](std::string_view name) -> Result<std::string> { return call.arg<std::string>(name); };

  if (key == "plugin:event|listen") {
    auto event = text_arg("event");
    // The comma operator rejects the call first and then yields true as the return value.
    if (!event) return call.reject(event.error()), true;
    caller.listen_event(*event);
    // The handler value is handed back as the result, or null when it is missing or cannot be
    // read.
    call.resolve(call.arg<Json>("handler").value_or(Json()));
    return true;
  }
  if (key == "plugin:event|unlisten") {
    auto event = text_arg("event");
    if (!event) return call.reject(event.error()), true;
    // One document's listeners share one registration; the page script
    // filters by id, so the window keeps listening while any remain.
    call.resolve(nullptr);
    return true;
  }
  if (key == "plugin:event|emit" || key == "plugin:event|emit_to") {
    auto event = text_arg("event");
    if (!event) return call.reject(event.error()), true;
    // The first value_or turns a failed read into an absent payload, the second an absent one into
    // null, so the event always carries JSON text. The replace handler keeps dump from throwing on
    // invalid UTF-8.
    Json payload = call.opt_arg<Json>("payload").value_or(std::nullopt).value_or(Json());
    (void)emit(*event, payload.dump(-1, ' ', false, Json::error_handler_t::replace));
    call.resolve(nullptr);
    return true;
  }
  if (key == "plugin:app|version") return call.resolve(context_.identity.version), true;
  if (key == "plugin:app|name") return call.resolve(context_.identity.name), true;
  if (key == "plugin:app|identifier") return call.resolve(context_.identity.identifier), true;
  if (key == "plugin:app|supports_multiple_windows") return call.resolve(true), true;
  if (key == "plugin:app|framework_version") return call.resolve(context_.identity.version), true;
  if (key == "plugin:app|bundle_type") return call.resolve(nullptr), true;
  // The application emits no app-level events, so listeners never fire.
  if (key == "plugin:app|register_listener" || key == "plugin:app|remove_listener") return call.resolve(nullptr), true;

  if (key.starts_with("plugin:path|")) {
    const Json* args = std::get_if<Json>(&call.args);
    // 12 is the length of "plugin:path|", so "plugin:path|join" passes on "join". Arguments that
    // are not JSON become an empty object, and path::run then reports what it misses.
    call.answer(path::run(std::string_view(key).substr(12), args ? *args : Json::object(), context_.identity));
    return true;
  }
  if (key == "plugin:resources|close") return call.resolve(nullptr), true;

  // Null when no display is open, so the monitor and pointer queries below test it before use.
  GdkDisplay* display = gdk_display_get_default();
  if (key == "plugin:window|primary_monitor") {
    return call.resolve(monitor_json(display ? gdk_display_get_primary_monitor(display) : nullptr)), true;
  }
  if (key == "plugin:window|available_monitors") {
    Json all = Json::array();
    // Without a display the condition fails at once and the answer is an empty list, not an error.
    for (int i = 0; display && i < gdk_display_get_n_monitors(display); ++i) {
      all.push_back(monitor_json(gdk_display_get_monitor(display, i)));
    }
    return call.resolve(all), true;
  }
  if (key == "plugin:window|monitor_from_point") {
    // A missing or unreadable coordinate counts as 0, and the casts drop the fraction: 10.9
    // becomes 10.
    double x = call.arg<double>("x").value_or(0), y = call.arg<double>("y").value_or(0);
    GdkMonitor* m = display ? gdk_display_get_monitor_at_point(display, static_cast<int>(x), static_cast<int>(y)) : nullptr;
    return call.resolve(monitor_json(m)), true;
  }
  if (key == "plugin:window|cursor_position") {
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    // A seat need not have a pointer; the call is rejected because any position would be invented.
    if (!pointer) return call.reject("plugin:window|cursor_position: no pointer"), true;
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    return call.resolve(Json{{"x", x}, {"y", y}}), true;
  }

  // Must stay ahead of the prefix test below, which matches both names too but has no case for
  // them and would end in the rejection.
  if (key == "plugin:window|get_all_windows" || key == "plugin:webview|get_all_webviews") {
    Json labels = Json::array();
    for (auto& w : windows()) labels.push_back(w->label());
    call.resolve(labels);
    return true;
  }

  // Both prefixes share one list of names, since window and webview are the same target here. Only
  // the part after the bar is compared.
  if (key.starts_with("plugin:window|") || key.starts_with("plugin:webview|")) {
    WebWindow* target = target_window(*this, caller, call);
    // Covers a label that names no window as well as a target whose GTK window is gone; everything
    // below may use w untested.
    if (!target || !target->gtk_window()) return call.reject(kWindowGone), true;
    GtkWindow* w = target->gtk_window();
    std::string_view name = std::string_view(key).substr(key.find('|') + 1);
    if (name == "current_monitor") {
      // A window that is not yet realized has no GdkWindow, so its monitor is reported as null.
      GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w));
      return call.resolve(monitor_json(gw ? gdk_display_get_monitor_at_window(display, gw) : nullptr)), true;
    }
    // GTK returns null for a window without a title, and a std::string must not be built from
    // null.
    if (name == "title") return call.resolve(std::string(gtk_window_get_title(w) ? gtk_window_get_title(w) : "")), true;
    if (name == "scale_factor") return call.resolve(gtk_widget_get_scale_factor(GTK_WIDGET(w))), true;
    if (name == "inner_size" || name == "webview_size") return call.resolve(window_size(w, true)), true;
    if (name == "outer_size") return call.resolve(window_size(w, false)), true;
    if (name == "inner_position" || name == "outer_position" || name == "webview_position") {
      return call.resolve(window_position(w)), true;
    }
    // Read from the GDK state flags, so the answer is the state last reported for the window, not
    // the one last asked for.
    if (name == "is_fullscreen") return call.resolve(has_state(w, GDK_WINDOW_STATE_FULLSCREEN)), true;
    if (name == "is_minimized") return call.resolve(has_state(w, GDK_WINDOW_STATE_ICONIFIED)), true;
    if (name == "is_maximized") return call.resolve(has_state(w, GDK_WINDOW_STATE_MAXIMIZED)), true;
    // gboolean is an int, so without the cast the page would receive 1 or 0 in place of true or
    // false. The casts below serve the same purpose.
    if (name == "is_focused") return call.resolve(static_cast<bool>(gtk_window_is_active(w))), true;
    if (name == "is_decorated") return call.resolve(static_cast<bool>(gtk_window_get_decorated(w))), true;
    // A window counts as maximizable whenever it is resizable; no separate setting is consulted.
    if (name == "is_resizable" || name == "is_maximizable") {
      return call.resolve(static_cast<bool>(gtk_window_get_resizable(w))), true;
    }
    // Constant answers: neither the window nor its state is looked at.
    if (name == "is_minimizable" || name == "is_closable" || name == "is_enabled") return call.resolve(true), true;
    if (name == "is_visible") return call.resolve(static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(w)))), true;
    if (name == "is_always_on_top") return call.resolve(has_state(w, GDK_WINDOW_STATE_ABOVE)), true;
    if (name == "theme") {
      // Has to be a gboolean, not a bool: g_object_get writes a whole int through the pointer.
      gboolean dark = FALSE;
      g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
      return call.resolve(dark ? "dark" : "light"), true;
    }
    if (name == "internal_toggle_maximize") {
      (void)(has_state(w, GDK_WINDOW_STATE_MAXIMIZED) ? target->unmaximize() : target->maximize());
      return call.resolve(nullptr), true;
    }
  }
  // Granted but not provided by this framework (menus, trays, images, paths...).
  call.reject(key + ": not available in this shell");
  return true;
}

}  // namespace fw::gtk
