// The native side of one page call, transport aside: the gate with the
// built access tables, for a small call and a 2 MiB chunk.
#include <benchmark/benchmark.h>

#include "config/access_table.hpp"
#include "framework/core/bridge_gate.hpp"
#include "vorel/settings.hpp"

namespace {

class NullSink : public fw::Reply::Sink {
 public:
  void settle(bool, std::string text) override { benchmark::DoNotOptimize(text); }
};

class BareWindow : public fw::Window {
 public:
  const std::string& label() const override { return label_; }
  base::Result<void> show() override { return {}; }
  base::Result<void> hide() override { return {}; }
  base::Result<void> focus() override { return {}; }
  base::Result<void> set_size(double, double) override { return {}; }
  base::Result<void> center() override { return {}; }
  base::Result<void> close() override { return {}; }
  base::Result<void> maximize() override { return {}; }
  base::Result<void> unmaximize() override { return {}; }
  base::Result<void> set_fullscreen(bool) override { return {}; }
  base::Result<void> set_decorations(bool) override { return {}; }
  base::Result<std::string> url() const override { return std::string(vorel::settings::panel_url); }
  base::Result<void> load_url(const std::string&) override { return {}; }
  base::Result<void> clear_browsing_data() override { return {}; }
  base::Result<void> with_webview(std::function<void(WebKitWebView*)>) override { return {}; }
  base::Result<void> on_event(std::function<void(fw::WindowEvent)>) override { return {}; }

 private:
  std::string label_ = "main";
};

void run(benchmark::State& state, std::string_view cmd, const std::string& args) {
  auto table = vorel::config::build_access_table();
  fw::RefusalLog log([](std::string_view) {});
  fw::BridgeGate::Settings s;
  s.key = std::string(32, 'k');
  s.access = &*table;
  s.own_scheme = "vorel";
  s.own_host = "localhost";
  // A handler that takes its key in place, as the chunk command does.
  s.handler = [](fw::Invoke&& call) {
    if (auto data = call.text_view("data")) benchmark::DoNotOptimize(data->size());
    call.resolve(nullptr);
    return true;
  };
  fw::BridgeGate gate(std::move(s), log);
  auto window = std::make_shared<BareWindow>();
  std::string panel(vorel::settings::panel_url);
  const std::string message = fw::wire::compose(std::string(32, 'k'), panel, cmd, args);
  auto sink = std::make_shared<NullSink>();
  for (auto _ : state) {
    std::string text = message;
    gate.dispatch({window, panel}, text, [&] { return sink; });
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * message.size()));
}

void BM_SmallCall(benchmark::State& s) { run(s, "vorel_app_ready", "{}"); }
void BM_ChunkOf2MiB(benchmark::State& s) {
  run(s, "vorel_update_chunk", "{\"data\":\"" + std::string(2796204, 'A') + "\"}");
}
BENCHMARK(BM_SmallCall);
BENCHMARK(BM_ChunkOf2MiB)->Unit(benchmark::kMillisecond);

}  // namespace
