// The application's own pages: constant entries stored Brotli-compressed,
// looked up by the page protocol's rules and decompressed on request.
// Thread-safe: every member is const.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "framework/context.hpp"

namespace vorel::config {

struct StoredAsset {
  std::span<const std::uint8_t> brotli;  // constant data, referred to in place
  std::string_view mime_type;
};

class AssetTable {
 public:
  // Paths are keys with one leading "/".
  explicit AssetTable(std::map<std::string, StoredAsset, std::less<>> entries) : entries_(std::move(entries)) {}

  // A request path (query and fragment allowed) to the decompressed page:
  // the path, then path + ".html", then path + "/index.html", then
  // "index.html"; nothing when none of them is stored.
  std::optional<fw::Asset> lookup(std::string_view request_path) const;

  const std::map<std::string, StoredAsset, std::less<>>& entries() const { return entries_; }
  // Content-security-policy hashes: none in this application.
  std::span<const std::string> csp_hashes() const { return {}; }

 private:
  const StoredAsset* find(std::string_view key) const;
  std::map<std::string, StoredAsset, std::less<>> entries_;
};

base::Result<std::string> brotli_decompress(std::span<const std::uint8_t> compressed);

}  // namespace vorel::config
