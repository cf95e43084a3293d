// The built-in page: one empty placeholder document, "/index.html".
#pragma once
#include <cstdint>
#include <span>

#include "config/asset_table.hpp"

namespace vorel::config {

// The stored (Brotli) bytes of "/index.html".
std::span<const std::uint8_t> index_html_brotli();

// The asset table of this build: "/index.html" only.
AssetTable embedded_assets();

}  // namespace vorel::config
