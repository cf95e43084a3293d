#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fakes.hpp"
#include "src/main/commands.hpp"

namespace {

using fwtest::FakeWindow;
using Json = nlohmann::json;

struct Outcome {
  bool ok;
  std::string text;
  std::vector<std::string> ops;
};

Outcome run(std::shared_ptr<FakeWindow> window, Json args) {
  auto call = fwtest::make_call("vorel_window_ctl", std::move(args), window);
  vorel::vorel_window_ctl(std::move(call.invoke));
  EXPECT_EQ(call.answer->count(), 1);
  return {call.answer->ok(), call.answer->text(), window->ops()};
}

std::vector<std::string> size_ops(const std::string& w, const std::string& h) {
  return {"fullscreen off", "unmaximize", "set_size " + w + " " + h, "center"};
}

TEST(WindowCtl, OpsSendTheirOperationsInOrder) {
  struct Case {
    Json args;
    std::vector<std::string> ops;
  };
  const Case cases[] = {
      {{{"op", "size"}}, size_ops("1280.000000", "800.000000")},
      {{{"op", "size"}, {"width", 100}, {"height", 100}}, size_ops("320.000000", "240.000000")},
      {{{"op", "size"}, {"width", 10000}, {"height", 5000}}, size_ops("7680.000000", "4320.000000")},
      {{{"op", "size"}, {"width", -5}}, size_ops("320.000000", "800.000000")},
      {{{"op", "size"}, {"width", 1000.5}}, size_ops("1000.500000", "800.000000")},
      {{{"op", "size"}, {"height", 600}}, size_ops("1280.000000", "600.000000")},
      {{{"op", "size"}, {"width", nullptr}, {"height", nullptr}}, size_ops("1280.000000", "800.000000")},
      {{{"op", "size"}, {"width", 320}, {"height", 4320}}, size_ops("320.000000", "4320.000000")},
      {{{"op", "close"}}, {"close"}},
      {{{"op", "front"}}, {"show", "focus"}},
      {{{"op", "framed"}}, {"decorations on"}},
      {{{"op", "frameless"}}, {"decorations off"}},
      {{{"op", "maximize"}}, {"maximize"}},
      {{{"op", "fullscreen"}, {"width", 5}, {"extra", true}}, {"fullscreen on"}},
  };
  for (const auto& c : cases) {
    auto out = run(std::make_shared<FakeWindow>("main"), c.args);
    EXPECT_TRUE(out.ok) << c.args.dump();
    EXPECT_EQ(out.text, "null") << c.args.dump();
    EXPECT_EQ(out.ops, c.ops) << c.args.dump();
  }
}

TEST(WindowCtl, UnknownOpsTouchNothing) {
  for (const char* op : {"Size", "SIZE", " size", "size ", "", "minimize", "close\n"}) {
    auto out = run(std::make_shared<FakeWindow>("main"), {{"op", op}});
    EXPECT_FALSE(out.ok) << op;
    EXPECT_EQ(out.text, "vorel_window_ctl: unknown op") << op;
    EXPECT_TRUE(out.ops.empty()) << op;
  }
}

TEST(WindowCtl, ArgumentErrorsComeBeforeAnyWork) {
  struct Case {
    fw::Payload args;
    std::string text;
  };
  const Case cases[] = {
      {Json::object(),
       "invalid args `op` for command `vorel_window_ctl`: command vorel_window_ctl missing required key op"},
      {Json{{"op", 3}},
       "invalid args `op` for command `vorel_window_ctl`: invalid type: integer `3`, expected a string"},
      {Json{{"op", "close"}, {"width", "800"}},
       "invalid args `width` for command `vorel_window_ctl`: invalid type: string \"800\", expected f64"},
      {Json{{"op", "nonsense"}, {"height", true}},
       "invalid args `height` for command `vorel_window_ctl`: invalid type: boolean `true`, expected f64"},
      {fw::Bytes{{1, 2}},
       "invalid args `op` for command `vorel_window_ctl`: command vorel_window_ctl expected a value for key op but "
       "the IPC call used a bytes payload"},
  };
  for (const auto& c : cases) {
    auto window = std::make_shared<FakeWindow>("main");
    auto call = fwtest::make_call("vorel_window_ctl", c.args, window);
    vorel::vorel_window_ctl(std::move(call.invoke));
    EXPECT_FALSE(call.answer->ok());
    EXPECT_EQ(call.answer->text(), c.text);
    EXPECT_TRUE(window->ops().empty()) << "the window stays as it was";
  }
}

// A window where chosen operations fail the way a request fails once the
// event loop has ended; every attempt is still recorded.
class FailingWindow : public FakeWindow {
 public:
  FailingWindow(std::vector<std::string> failing) : FakeWindow("main"), failing_(std::move(failing)) {}
  base::Result<void> show() override {
    return attempt("show", [&] { return FakeWindow::show(); });
  }
  base::Result<void> focus() override {
    return attempt("focus", [&] { return FakeWindow::focus(); });
  }
  base::Result<void> set_size(double w, double h) override {
    return attempt("set_size", [&] { return FakeWindow::set_size(w, h); });
  }
  base::Result<void> center() override {
    return attempt("center", [&] { return FakeWindow::center(); });
  }
  base::Result<void> close() override {
    return attempt("close", [&] { return FakeWindow::close(); });
  }
  base::Result<void> maximize() override {
    return attempt("maximize", [&] { return FakeWindow::maximize(); });
  }
  base::Result<void> unmaximize() override {
    return attempt("unmaximize", [&] { return FakeWindow::unmaximize(); });
  }
  base::Result<void> set_fullscreen(bool on) override {
    return attempt("fullscreen", [&] { return FakeWindow::set_fullscreen(on); });
  }
  base::Result<void> set_decorations(bool on) override {
    return attempt("decorations", [&] { return FakeWindow::set_decorations(on); });
  }
  std::vector<std::string> attempts;

 private:
  template <class F>
  base::Result<void> attempt(const std::string& name, F real) {
    attempts.push_back(name);
    for (const auto& f : failing_)
      if (f == name) return base::fail(std::string(fw::kLoopEnded) + " (" + name + ")");
    return real();
  }
  std::vector<std::string> failing_;
};

TEST(WindowCtl, IgnoredFailuresDoNotStopTheRowAnsweredOnesDo) {
  struct Case {
    const char* op;
    std::vector<std::string> failing;
    const char* answer;  // nullptr: null
    std::vector<std::string> attempts;
  };
  const std::string loop(fw::kLoopEnded);
  const Case cases[] = {
      {"size", {"fullscreen", "unmaximize", "center"}, nullptr, {"fullscreen", "unmaximize", "set_size", "center"}},
      {"size", {"set_size"}, "set_size", {"fullscreen", "unmaximize", "set_size"}},
      {"front", {"show"}, nullptr, {"show", "focus"}},
      {"front", {"focus"}, "focus", {"show", "focus"}},
      {"close", {"close"}, "close", {"close"}},
      {"framed", {"decorations"}, "decorations", {"decorations"}},
      {"frameless", {"decorations"}, "decorations", {"decorations"}},
      {"maximize", {"maximize"}, "maximize", {"maximize"}},
      {"fullscreen", {"fullscreen"}, "fullscreen", {"fullscreen"}},
  };
  for (const auto& c : cases) {
    auto window = std::make_shared<FailingWindow>(c.failing);
    auto call = fwtest::make_call("vorel_window_ctl", Json{{"op", c.op}}, window);
    vorel::vorel_window_ctl(std::move(call.invoke));
    if (c.answer) {
      EXPECT_FALSE(call.answer->ok()) << c.op;
      EXPECT_EQ(call.answer->text(), loop + " (" + c.answer + ")") << c.op;
    } else {
      EXPECT_TRUE(call.answer->ok()) << c.op;
      EXPECT_EQ(call.answer->text(), "null") << c.op;
    }
    EXPECT_EQ(window->attempts, c.attempts) << c.op;
  }
}

}  // namespace
