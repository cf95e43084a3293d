#include "src/main/own_page.hpp"

#include "url/url.hpp"

namespace vorel {

bool is_panel_host_https(std::string_view address) {
  auto panel = url::parse(PANEL_URL);
  auto page = url::parse(address);
  if (!panel || !page || !panel->host || !page->host) return false;
  return page->scheme == "https" && *page->host == *panel->host;
}

bool is_own_page(const fw::Window& window) {
  auto address = window.url();
  if (!address || !is_panel_host_https(*address)) return false;
  return window.label() == "main";
}

}  // namespace vorel
