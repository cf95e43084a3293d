#include "src/main/setup.hpp"

#include <cstdio>
#include <cstdlib>

#include "base/spawn_thread.hpp"
#include "page-scripts/bridge_script.hpp"
#include "src/main/download_slot.hpp"
#include "src/main/permission_policy.hpp"
#include "src/signin/signin_shell.hpp"
#include "text/text.hpp"
#include "url/url.hpp"

namespace vorel {

std::string boot_language() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    auto value = text::env_text(name);
    if (!value) continue;
    std::string piece = value->substr(0, value->find_first_of("_.-@"));
    std::string lower = text::to_lower_full(piece);
    if (lower.size() == 2) return lower;
  }
  return {};
}

std::string main_init_script(std::string_view start_address, std::string_view boot_lang) {
  std::string script = "window.__VL_PANEL_URL=";
  script += text::quote_script_literal(start_address);
  script += ";\nwindow.__VL_BOOT_LANG=";
  script += text::quote_script_literal(boot_lang);
  script += ";\n";
  script += BRIDGE_SCRIPT;
  return script;
}

fw::WindowAddress main_window_address(const std::string& first_address) {
  if (!first_address.starts_with("http")) return fw::AppPage{"index.html"};
  auto parsed = url::parse(first_address);
  if (!parsed) {
    std::fputs("invalid start address\n", stderr);
    std::abort();
  }
  return parsed->href();
}

base::Result<void> setup_shell(fw::App& app, LaunchSettings launch) {
  register_download_slots(app);

  std::string first_address;
  if (shared_signin_enabled()) {
    first_address = startup_signin_handoff(launch.start_address);
  } else {
    signin_log("start: off");
    first_address = launch.start_address;
  }

  fw::WindowConfig config;
  config.label = "main";
  config.address = main_window_address(first_address);
  config.title = std::move(launch.title);
  config.width = 1280;
  config.height = 800;
  config.min_size = {480.0, 360.0};
  config.maximized = true;
  config.visible = true;
  config.decorations = true;
  config.resizable = true;
  config.drag_drop = false;
  config.init_script = main_init_script(launch.start_address, boot_language());
  auto main_window = app.create_window(std::move(config));
  if (!main_window) return base::fail(main_window.error());
  auto window = *main_window;

  (void)window->with_webview([](WebKitWebView* webview) { enable_media_capture(webview); });
  // The permission policy only for "http..." start addresses.
  if (launch.start_address.starts_with("http")) {
    (void)window->with_webview([](WebKitWebView* webview) { connect_permission_request(webview); });
  }

  if (shared_signin_enabled()) {
    std::string start = launch.start_address;
    (void)window->on_event([window = std::weak_ptr<fw::Window>(window), start](fw::WindowEvent e) {
      if (e != fw::WindowEvent::Focused) return;
      if (auto w = window.lock()) check_signed_out_on_focus(w, start);
    });
    base::spawn_detached_or_abort([window, start] { signed_out_watch_thread(window, start); });
  }
  return {};
}

}  // namespace vorel
