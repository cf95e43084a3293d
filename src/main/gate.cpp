// Gate and ready: commands only the panel's own page in "main" may use.
#include "src/main/commands.hpp"
#include "src/main/own_page.hpp"

namespace vorel {

namespace {
void gate(fw::Invoke call) {
  if (!call.window || !is_own_page(*call.window)) return call.reject("gate: not the application's own page");
  auto shown = call.window->show();
  if (!shown) return call.reject(shown.error());
  call.resolve(nullptr);
}
}  // namespace

void vorel_gate_open(fw::Invoke call) { gate(std::move(call)); }
void vorel_gate_show(fw::Invoke call) { gate(std::move(call)); }

void vorel_app_ready(fw::Invoke call) {
  if (!call.window || !is_own_page(*call.window)) return call.reject("ready: not the application's own page");
  call.resolve(nullptr);
}

}  // namespace vorel
