#include "config/command_catalogue.hpp"

#include <array>

namespace vorel::config {

namespace {

using namespace std::string_view_literals;

constexpr std::array kAppDefaults = {
    "version"sv,           "name"sv,
    "framework_version"sv, "identifier"sv,
    "bundle_type"sv,       "register_listener"sv,
    "remove_listener"sv,   "supports_multiple_windows"sv,
};
constexpr std::array kAppOthers = {
    "app_show"sv,
    "app_hide"sv,
    "set_app_theme"sv,
    "default_window_icon"sv,
    "set_dock_visibility"sv,
    "fetch_data_store_identifiers"sv,
    "remove_data_store"sv,
};

constexpr std::array kEventDefaults = {"listen"sv, "unlisten"sv, "emit"sv, "emit_to"sv};

constexpr std::array kImageDefaults = {"new"sv, "from_bytes"sv, "from_path"sv, "rgba"sv, "size"sv};

constexpr std::array kMenuDefaults = {
    "new"sv,
    "append"sv,
    "prepend"sv,
    "insert"sv,
    "remove"sv,
    "remove_at"sv,
    "items"sv,
    "get"sv,
    "popup"sv,
    "create_default"sv,
    "set_as_app_menu"sv,
    "set_as_window_menu"sv,
    "text"sv,
    "set_text"sv,
    "is_enabled"sv,
    "set_enabled"sv,
    "set_accelerator"sv,
    "set_as_windows_menu_for_nsapp"sv,
    "set_as_help_menu_for_nsapp"sv,
    "is_checked"sv,
    "set_checked"sv,
    "set_icon"sv,
};

constexpr std::array kPathDefaults = {
    "resolve_directory"sv, "resolve"sv, "normalize"sv, "join"sv,
    "dirname"sv,           "extname"sv, "basename"sv,  "is_absolute"sv,
};

constexpr std::array kResourcesDefaults = {"close"sv};

constexpr std::array kTrayDefaults = {
    "new"sv,
    "get_by_id"sv,
    "remove_by_id"sv,
    "set_icon"sv,
    "set_menu"sv,
    "set_tooltip"sv,
    "set_title"sv,
    "set_visible"sv,
    "set_temp_dir_path"sv,
    "set_icon_as_template"sv,
    "set_icon_with_as_template"sv,
    "set_show_menu_on_left_click"sv,
};

constexpr std::array kWebviewDefaults = {
    "get_all_webviews"sv,
    "webview_position"sv,
    "webview_size"sv,
    "internal_toggle_devtools"sv,
};
constexpr std::array kWebviewOthers = {
    "create_webview"sv,
    "create_webview_window"sv,
    "webview_close"sv,
    "webview_show"sv,
    "webview_hide"sv,
    "set_webview_size"sv,
    "set_webview_position"sv,
    "set_webview_focus"sv,
    "set_webview_zoom"sv,
    "set_webview_background_color"sv,
    "set_webview_auto_resize"sv,
    "reparent"sv,
    "clear_all_browsing_data"sv,
    "print"sv,
};

constexpr std::array kWindowDefaults = {
    "get_all_windows"sv,    "scale_factor"sv,
    "inner_position"sv,     "outer_position"sv,
    "inner_size"sv,         "outer_size"sv,
    "is_fullscreen"sv,      "is_minimized"sv,
    "is_maximized"sv,       "is_focused"sv,
    "is_decorated"sv,       "is_resizable"sv,
    "is_maximizable"sv,     "is_minimizable"sv,
    "is_closable"sv,        "is_visible"sv,
    "is_enabled"sv,         "title"sv,
    "current_monitor"sv,    "primary_monitor"sv,
    "monitor_from_point"sv, "available_monitors"sv,
    "cursor_position"sv,    "theme"sv,
    "is_always_on_top"sv,   "activity_name"sv,
    "scene_identifier"sv,   "internal_toggle_maximize"sv,
};
// Every call that changes a window is left out of the grants: the page asks
// the shell's own window command instead.
constexpr std::array kWindowOthers = {
    "create"sv,
    "center"sv,
    "request_user_attention"sv,
    "set_enabled"sv,
    "set_resizable"sv,
    "set_maximizable"sv,
    "set_minimizable"sv,
    "set_closable"sv,
    "set_title"sv,
    "maximize"sv,
    "unmaximize"sv,
    "toggle_maximize"sv,
    "minimize"sv,
    "unminimize"sv,
    "show"sv,
    "hide"sv,
    "close"sv,
    "destroy"sv,
    "set_decorations"sv,
    "set_shadow"sv,
    "set_effects"sv,
    "set_always_on_top"sv,
    "set_always_on_bottom"sv,
    "set_content_protected"sv,
    "set_size"sv,
    "set_min_size"sv,
    "set_max_size"sv,
    "set_size_constraints"sv,
    "set_position"sv,
    "set_fullscreen"sv,
    "set_simple_fullscreen"sv,
    "set_focus"sv,
    "set_focusable"sv,
    "set_icon"sv,
    "set_skip_taskbar"sv,
    "set_cursor_grab"sv,
    "set_cursor_visible"sv,
    "set_cursor_icon"sv,
    "set_cursor_position"sv,
    "set_ignore_cursor_events"sv,
    "start_dragging"sv,
    "start_resize_dragging"sv,
    "set_progress_bar"sv,
    "set_badge_count"sv,
    "set_badge_label"sv,
    "set_overlay_icon"sv,
    "set_visible_on_all_workspaces"sv,
    "set_title_bar_style"sv,
    "set_theme"sv,
    "set_background_color"sv,
};

constexpr std::span<const std::string_view> kNone{};

const std::array<CorePlugin, 9> kCorePlugins = {{
    {"path", kPathDefaults, kNone},
    {"event", kEventDefaults, kNone},
    {"window", kWindowDefaults, kWindowOthers},
    {"webview", kWebviewDefaults, kWebviewOthers},
    {"app", kAppDefaults, kAppOthers},
    {"image", kImageDefaults, kNone},
    {"resources", kResourcesDefaults, kNone},
    {"menu", kMenuDefaults, kNone},
    {"tray", kTrayDefaults, kNone},
}};

}  // namespace

std::span<const CorePlugin> core_plugins() { return kCorePlugins; }

}  // namespace vorel::config
