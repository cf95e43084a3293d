#include "src/main/own_page.hpp"

#include "url/url.hpp"

namespace vorel {

namespace {
// PANEL_URL is a constant, so its host is worked out once.
const std::optional<std::string>& panel_host() {
  static const std::optional<std::string> host = [] {
    auto panel = url::parse(PANEL_URL);
    return panel ? panel->host : std::nullopt;
  }();
  return host;
}
}  // namespace

bool is_panel_host_https(std::string_view address) {
  const auto& panel = panel_host();
  auto page = url::parse(address);
  if (!panel || !page || !page->host) return false;
  return page->scheme == "https" && *page->host == *panel;
}

bool is_own_page(const fw::Window& window) {
  auto address = window.url();
  if (!address || !is_panel_host_https(*address)) return false;
  return window.label() == "main";
}

}  // namespace vorel
