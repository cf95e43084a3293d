// Chunk upload cost on the native side: how fast a page's base64 chunk is
// decoded, and decoded and appended to the download file.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>

#include "src/main/download_slot.hpp"

namespace {

constexpr std::size_t kChunk = 1 << 20;  // decoded bytes per chunk

std::string random_bytes(std::size_t n) {
  std::mt19937_64 rng(42);
  std::string bytes(n, '\0');
  for (auto& b : bytes) b = static_cast<char>(rng());
  return bytes;
}

std::string encode(const std::string& bytes) {
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out(text);
  g_free(text);
  return out;
}

// Line breaks every 76 characters keep the decoder off its fast path.
std::string wrapped(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 76) out.append(text, i, 76).push_back('\n');
  return out;
}

void decode(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto bytes = vorel::decode_base64(text);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kChunk));
}

void BM_DecodeBase64(benchmark::State& state) { decode(state, encode(random_bytes(kChunk))); }
void BM_DecodeBase64Wrapped(benchmark::State& state) { decode(state, wrapped(encode(random_bytes(kChunk)))); }

// A private TMPDIR for the download folder, removed at the end.
class TempDir {
 public:
  TempDir() {
    const char* old = std::getenv("TMPDIR");
    if (old) saved_ = old;
    std::string pattern = (std::filesystem::temp_directory_path() / "bench-chunks-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
    ::setenv("TMPDIR", path_.c_str(), 1);
  }
  ~TempDir() {
    if (saved_)
      ::setenv("TMPDIR", saved_->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }

 private:
  std::filesystem::path path_;
  std::optional<std::string> saved_;
};

void BM_DecodeAndAppend(benchmark::State& state) {
  TempDir tmp;
  vorel::MirvokSlot slot;
  const std::string text = encode(random_bytes(kChunk));
  std::int64_t in_file = 0;
  if (!vorel::begin_download(slot, vorel::MirvokSlot::kFolder, "bench.AppImage", std::nullopt)) {
    state.SkipWithError("begin failed");
    return;
  }
  for (auto _ : state) {
    if (++in_file > 256) {  // keep the file at 256 MiB at most
      state.PauseTiming();
      (void)vorel::begin_download(slot, vorel::MirvokSlot::kFolder, "bench.AppImage", std::nullopt);
      in_file = 1;
      state.ResumeTiming();
    }
    auto count = vorel::append_chunk(slot, text);
    if (!count) {
      state.SkipWithError(count.error().c_str());
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kChunk));
}

}  // namespace

BENCHMARK(BM_DecodeBase64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeBase64Wrapped)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeAndAppend)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
