#include "src/main/panel_address.hpp"

namespace vorel {

PanelAddress::PanelAddress(url::Url parsed) : url_(std::move(parsed)), href_(url_.href()) {}

base::Result<PanelAddress> PanelAddress::parse(std::string_view text) {
  auto parsed = url::parse(text);
  if (!parsed) return base::fail("the panel address is not a URL");
  return PanelAddress(std::move(*parsed));
}

bool PanelAddress::is_https_on_host(const url::Url& page) const {
  return page.scheme == "https" && page.host && url_.host && *page.host == *url_.host;
}

const base::Result<PanelAddress>& panel_address() {
  static const base::Result<PanelAddress> address = PanelAddress::parse(PANEL_URL);
  return address;
}

}  // namespace vorel
