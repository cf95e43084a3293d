// One access test against the built table: the cost every page call pays.
#include <benchmark/benchmark.h>

#include "config/access_table.hpp"
#include "url/url.hpp"
#include "urlpattern/urlpattern.hpp"
#include "vorel/settings.hpp"

namespace {

void run(benchmark::State& state, std::string_view key, std::string page, std::string_view label, bool local) {
  auto table = vorel::config::build_access_table();
  fw::Caller caller{label, label, page, local};
  for (auto _ : state) {
    auto grants = fw::matching_grants(*table, key, caller);
    benchmark::DoNotOptimize(grants);
  }
}

const std::string kPanel(vorel::settings::panel_url);

void BM_AllowedRemote(benchmark::State& s) { run(s, "vorel_app_ready", kPanel, "main", false); }
void BM_AllowedCoreKey(benchmark::State& s) { run(s, "plugin:window|title", kPanel, "main", false); }
void BM_AllowedLocal(benchmark::State& s) { run(s, "tts_speak", "vorel://localhost/index.html", "main", true); }
void BM_RefusedOrigin(benchmark::State& s) { run(s, "vorel_app_ready", "https://evil.test/x?y#z", "main", false); }
void BM_RefusedLabel(benchmark::State& s) { run(s, "vorel_app_ready", kPanel, "vorel-game", false); }
void BM_UnknownKey(benchmark::State& s) { run(s, "vorel_no_such", kPanel, "main", false); }

BENCHMARK(BM_AllowedRemote);
BENCHMARK(BM_AllowedCoreKey);
BENCHMARK(BM_AllowedLocal);
BENCHMARK(BM_RefusedOrigin);
BENCHMARK(BM_RefusedLabel);
BENCHMARK(BM_UnknownKey);

}  // namespace

namespace {
// The two halves of a remote test: parsing the page address, one pattern.
void BM_ParsePageAddress(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(url::parse(kPanel));
}
void BM_OnePatternTest(benchmark::State& state) {
  auto pattern = urlpattern::URLPattern::create("https://*." + std::string(vorel::settings::domain) + "/*?*#*");
  auto page = url::parse(kPanel);
  for (auto _ : state) benchmark::DoNotOptimize(pattern->test(*page));
}
BENCHMARK(BM_ParsePageAddress);
BENCHMARK(BM_OnePatternTest);
}  // namespace
