#include "config/asset_table.hpp"

#include <brotli/decode.h>

#include <memory>

namespace vorel::config {

base::Result<std::string> brotli_decompress(std::span<const std::uint8_t> compressed) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return base::fail("out of memory");
  std::string out;
  const std::uint8_t* next_in = compressed.data();
  std::size_t available_in = compressed.size();
  std::uint8_t buffer[4096];
  for (;;) {
    std::uint8_t* next_out = buffer;
    std::size_t available_out = sizeof buffer;
    auto result =
        BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - available_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (available_in != 0) return base::fail("trailing bytes after the compressed stream");
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT: continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT: return base::fail("truncated compressed stream");
      default: return base::fail(BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get())));
    }
  }
}

const StoredAsset* AssetTable::find(std::string_view key) const {
  auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second;
}

std::optional<fw::Asset> AssetTable::lookup(std::string_view request_path) const {
  std::string_view path = request_path.substr(0, request_path.find_first_of("?#"));
  if (path.ends_with('/')) path.remove_suffix(1);
  if (path.starts_with('/')) path.remove_prefix(1);
  if (path.empty()) path = "index.html";

  std::string key = "/" + std::string(path);
  const StoredAsset* asset = find(key);
  if (!asset) asset = find(key + ".html");
  if (!asset) asset = find(key + "/index.html");
  if (!asset) asset = find("/index.html");
  if (!asset) return std::nullopt;

  auto bytes = brotli_decompress(asset->brotli);
  if (!bytes) return std::nullopt;  // constant data: only a broken build gets here
  return fw::Asset{std::move(*bytes), std::string(asset->mime_type)};
}

}  // namespace vorel::config
