#include "src/main/extra_windows.hpp"

#include <unistd.h>

#include <cerrno>
#include <optional>

#include "base/child_process.hpp"
#include "framework/app.hpp"
#include "page-scripts/bridge_script.hpp"
#include "src/main/commands.hpp"
#include "text/text.hpp"
#include "url/url.hpp"
#include "vorel/settings.hpp"

namespace vorel {

std::string clean_window_label(std::string_view label) {
  std::string out;
  for (char c : label) {
    bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!kept) continue;
    out += c;
    if (out.size() == 48) break;
  }
  return out.empty() ? std::string("vorel-game") : out;
}

std::string extra_init_script(std::string_view panel_href) {
  std::string script = "window.__VL_PANEL_URL=";
  script += text::quote_script_literal(panel_href);
  script += ";\n";
  script += BRIDGE_SCRIPT;
  return script;
}

AddressCheck check_panel_address(std::string_view address, const base::Result<PanelAddress>& panel) {
  if (!panel) return {AddressVerdict::NoPanel, {}};
  auto page = url::parse(address);
  if (!page) return {AddressVerdict::BadAddress, {}};
  if (!panel->is_https_on_host(*page)) return {AddressVerdict::ForeignHost, {}};
  return {AddressVerdict::Ok, page->href()};
}

AddressCheck check_panel_address(std::string_view address, std::string_view panel_url) {
  return check_panel_address(address, PanelAddress::parse(panel_url));
}

base::Result<std::string> own_executable_path() {
  std::string path(256, '\0');
  while (true) {
    ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) return base::fail(text::os_error_text(errno));
    if (static_cast<std::size_t>(n) < path.size()) {
      path.resize(static_cast<std::size_t>(n));
      return path;
    }
    path.resize(path.size() * 2);
  }
}

base::Result<void> start_detached(const std::string& exe, const std::string& argument) {
  return base::start_detached({{exe, argument}, false, false});
}

// Runs on a runtime worker: the lookup is thread-safe, and the framework
// hands creation, show and focus to the main thread.
void vorel_open_window(fw::Invoke call) {
  fw::App* app = call.app;
  auto args = call.take<std::string, std::optional<double>, std::optional<double>, std::optional<std::string>,
                        std::optional<std::string>>("url", "width", "height", "label", "title");
  if (!args) return call.reject(args.error());
  const auto& [address, width, height, label, title] = *args;

  const auto& panel = panel_address();
  auto checked = check_panel_address(address, panel);
  switch (checked.verdict) {
    case AddressVerdict::NoPanel: return call.reject("vorel_open_window: no panel address");
    case AddressVerdict::BadAddress: return call.reject("vorel_open_window: bad address");
    case AddressVerdict::ForeignHost: return call.reject("vorel_open_window: foreign host refused");
    case AddressVerdict::Ok: break;
  }

  std::string name = clean_window_label(label.value_or("vorel-game"));
  if (auto existing = app->window(name)) {
    (void)existing->show();
    (void)existing->focus();
    return call.resolve(nullptr);
  }

  auto clamp = [](std::optional<double> v, double fallback, double low, double high) {
    double x = v.value_or(fallback);
    if (x < low) x = low;
    if (x > high) x = high;
    return x;
  };
  fw::WindowConfig config;
  config.label = name;
  config.address = checked.href;
  config.title = title.has_value() ? *title : std::string(settings::brand_fa);
  config.width = clamp(width, 1280, 480, 7680);
  config.height = clamp(height, 800, 360, 4320);
  config.min_size = std::nullopt;
  config.maximized = false;
  config.visible = true;
  config.focused = true;
  config.decorations = true;
  config.resizable = true;
  config.drag_drop = true;
  config.init_script = extra_init_script(panel->href());  // the check above found the panel address
  auto created = app->create_window(std::move(config));
  if (!created) return call.reject(created.error());
  (void)(*created)->focus();
  call.resolve(nullptr);
}

// Runs on the main thread; holds it only to read the path and start the process.
void vorel_open_app_window(fw::Invoke call) {
  auto args = call.take<std::string>("url");
  if (!args) return call.reject(args.error());
  const auto& [address] = *args;

  auto checked = check_panel_address(address, panel_address());
  switch (checked.verdict) {
    case AddressVerdict::NoPanel: return call.reject("vorel_open_app_window: no panel address");
    case AddressVerdict::BadAddress: return call.reject("bad address");
    case AddressVerdict::ForeignHost: return call.reject("foreign host refused");
    case AddressVerdict::Ok: break;
  }
  auto exe = own_executable_path();
  if (!exe) return call.reject(exe.error());
  call.answer(start_detached(*exe, checked.href));
}

}  // namespace vorel
