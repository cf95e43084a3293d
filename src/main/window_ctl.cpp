// vorel_window_ctl: a page changes its own window. Runs as a runtime task;
// every window operation is a request handed to the main thread and not
// waited for, so the answer may come before the window has changed.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "framework/app.hpp"
#include "framework/window.hpp"
#include "src/main/commands.hpp"

namespace vorel {

namespace {

double held(std::optional<double> value, double fallback, double low, double high) {
  double v = value.value_or(fallback);
  if (v < low) v = low;
  if (v > high) v = high;
  return v;
}

enum class Op { Size, Close, Front, Framed, Frameless, Maximize, Fullscreen };

// Exact, case-sensitive names; nothing is trimmed.
std::optional<Op> parse_op(std::string_view name) {
  static constexpr std::pair<std::string_view, Op> kOps[] = {
      {"size", Op::Size},           {"close", Op::Close},       {"front", Op::Front},           {"framed", Op::Framed},
      {"frameless", Op::Frameless}, {"maximize", Op::Maximize}, {"fullscreen", Op::Fullscreen},
  };
  for (const auto& [text, op] : kOps)
    if (text == name) return op;
  return std::nullopt;
}

// Sends the op's operations in order; failures of the (void) ones are dropped.
base::Result<void> run_op(fw::Window& w, Op op, double width, double height) {
  switch (op) {
    case Op::Size:
      (void)w.set_fullscreen(false);
      (void)w.unmaximize();
      if (auto sized = w.set_size(width, height); !sized) return sized;
      (void)w.center();
      return {};
    case Op::Close: return w.close();
    case Op::Front: (void)w.show(); return w.focus();
    case Op::Framed: return w.set_decorations(true);
    case Op::Frameless: return w.set_decorations(false);
    case Op::Maximize: return w.maximize();
    case Op::Fullscreen: return w.set_fullscreen(true);
  }
  return {};
}

}  // namespace

void vorel_window_ctl(fw::Invoke call) {
  auto window = call.window;
  auto args = call.take<std::string, std::optional<double>, std::optional<double>>("op", "width", "height");
  if (!args) return call.reject(args.error());
  const auto& [op, width, height] = *args;
  if (!window) return call.reject(fw::kWindowGone);

  // The size is worked out for every op, though only "size" uses it.
  double w = held(width, 1280, 320, 7680);
  double h = held(height, 800, 240, 4320);
  auto parsed = parse_op(op);
  if (!parsed) return call.reject("vorel_window_ctl: unknown op");
  call.answer(run_op(*window, *parsed, w, h));
}

}  // namespace vorel
