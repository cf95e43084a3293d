// The build's panel address, parsed once per process, and the one test of
// "https on the panel's host" that the own-page guard, the start address and
// the extra windows share. Thread-safe: the value is immutable once built.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "url/url.hpp"
#include "vorel/settings.hpp"

namespace vorel {

// The build's panel address, as text; panel_address() is its parsed form.
inline constexpr std::string_view PANEL_URL = vorel::settings::panel_url;

class PanelAddress {
 public:
  // Fails when text is not a URL.
  static base::Result<PanelAddress> parse(std::string_view text);

  const url::Url& url() const { return url_; }
  const std::optional<std::string>& host() const { return url_.host; }
  std::string origin() const { return url_.origin(); }
  const std::string& href() const { return href_; }  // as the URL parser writes it

  // True when page is https with a host byte-equal to the panel's host.
  bool is_https_on_host(const url::Url& page) const;

 private:
  explicit PanelAddress(url::Url parsed);
  url::Url url_;
  std::string href_;
};

// PANEL_URL parsed on first use; the same value for the life of the process.
const base::Result<PanelAddress>& panel_address();

}  // namespace vorel
