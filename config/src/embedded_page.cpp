#include "config/embedded_page.hpp"

#include <cstddef>

namespace vorel::config {

// Generated at build time from config/page/index.html.
extern const std::uint8_t kIndexHtmlBrotli[];
extern const std::size_t kIndexHtmlBrotliSize;

std::span<const std::uint8_t> index_html_brotli() { return {kIndexHtmlBrotli, kIndexHtmlBrotliSize}; }

AssetTable embedded_assets() {
  std::map<std::string, StoredAsset, std::less<>> entries;
  entries.emplace("/index.html", StoredAsset{index_html_brotli(), "text/html"});
  return AssetTable(std::move(entries));
}

}  // namespace vorel::config
