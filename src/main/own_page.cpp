#include "src/main/own_page.hpp"

#include "url/url.hpp"

namespace vorel {

bool is_panel_host_https(std::string_view address) {
  const auto& panel = panel_address();
  if (!panel) return false;
  auto page = url::parse(address);
  return page && panel->is_https_on_host(*page);
}

bool is_own_page(const fw::Window& window) {
  auto address = window.url();
  if (!address || !is_panel_host_https(*address)) return false;
  return window.label() == "main";
}

}  // namespace vorel
