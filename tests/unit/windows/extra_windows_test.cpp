#include "src/main/extra_windows.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "fakes.hpp"
#include "page-scripts/bridge_script.hpp"
#include "scratch.hpp"
#include "src/main/commands.hpp"
#include "src/main/own_page.hpp"
#include "url/url.hpp"
#include "vorel/settings.hpp"

namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

std::string panel_host() { return *url::parse(vorel::PANEL_URL)->host; }
std::string on_panel(const std::string& rest) { return "https://" + panel_host() + rest; }

TEST(CleanWindowLabel, KeepsOnlyTheAllowedCharacters) {
  const std::string sixty(60, 'a');
  const std::pair<std::string, std::string> cases[] = {
      {"Game 1!", "Game1"},
      {"\u0628\u0627\u0632\u06cc", "vorel-game"},  // Persian letters only
      {"", "vorel-game"},
      {"  !!  ", "vorel-game"},
      {sixty, std::string(48, 'a')},
      {std::string(47, 'b') + "\u00e9cd", std::string(47, 'b') + "c"},  // non-ASCII letters dropped
      {"vorel-battle-7", "vorel-battle-7"},
      {"private_x/../y", "private_xy"},
      {"Main", "Main"},
      {"a\tb\nc\0d", "abc"},
      {std::string("x\0y", 3), "xy"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(vorel::clean_window_label(in), out) << in;
}

TEST(PanelAddressTest, OnlyHttpsOnThePanelHostPasses) {
  using V = vorel::AddressVerdict;
  const std::string host = panel_host();
  const std::tuple<std::string, V, std::string> cases[] = {
      {on_panel("/app/other?x=1#f"), V::Ok, on_panel("/app/other?x=1#f")},
      {"HTTPS://" + host + ":8443/a", V::Ok, on_panel(":8443/a")},
      {"https://user:pw@" + host + "/", V::Ok, "https://user:pw@" + host + "/"},
      {"  " + on_panel("/x") + "  ", V::Ok, on_panel("/x")},
      {"http://" + host + "/", V::ForeignHost, ""},
      {"https://evil.example/", V::ForeignHost, ""},
      {"https://sub." + host + "/", V::ForeignHost, ""},
      {"https://" + host + ".evil.example/", V::ForeignHost, ""},
      {"wss://" + host + "/", V::ForeignHost, ""},
      {"about:blank", V::ForeignHost, ""},
      {"not a url", V::BadAddress, ""},
      {"", V::BadAddress, ""},
      {"https://", V::BadAddress, ""},
  };
  for (const auto& [in, verdict, href] : cases) {
    auto got = vorel::check_panel_address(in, vorel::PANEL_URL);
    EXPECT_EQ(got.verdict, verdict) << in;
    if (verdict == V::Ok) {
      EXPECT_EQ(got.href, href) << in;
    }
  }
  EXPECT_EQ(vorel::check_panel_address(on_panel("/"), "no panel").verdict, V::NoPanel);
  EXPECT_EQ(vorel::check_panel_address("not a url", "no panel").verdict, V::NoPanel);
}

TEST(ExtraInitScript, NamesThePanelAddressAndNoBootLanguage) {
  std::string panel = url::parse(vorel::PANEL_URL)->href();
  std::string script = vorel::extra_init_script(panel);
  EXPECT_EQ(script, "window.__VL_PANEL_URL=\"" + panel + "\";\n" + std::string(vorel::BRIDGE_SCRIPT));
  EXPECT_EQ(vorel::extra_init_script("a\"b\\c\td"),
            "window.__VL_PANEL_URL=\"a\\\"b\\\\c\\td\";\n" + std::string(vorel::BRIDGE_SCRIPT));
}

struct Opened {
  std::shared_ptr<fwtest::Answer> answer;
};
Opened open_window(fwtest::FakeApp& app, Json args) {
  auto call = fwtest::make_call("vorel_open_window", std::move(args), nullptr, &app);
  vorel::vorel_open_window(std::move(call.invoke));
  EXPECT_EQ(call.answer->count(), 1);
  return {call.answer};
}

TEST(OpenWindow, NewWindowGetsTheExtraWindowProperties) {
  fwtest::FakeApp app;
  auto out = open_window(app, {{"url", "HTTPS://" + panel_host() + ":9/game?level=2"}});
  ASSERT_TRUE(out.answer->ok()) << out.answer->text();
  EXPECT_EQ(out.answer->text(), "null");
  ASSERT_EQ(app.created.size(), 1u);
  const fw::WindowConfig& c = app.created[0];
  EXPECT_EQ(c.label, "vorel-game");
  ASSERT_TRUE(std::holds_alternative<std::string>(c.address));
  EXPECT_EQ(std::get<std::string>(c.address), on_panel(":9/game?level=2"));
  EXPECT_EQ(c.title, std::string(vorel::settings::brand_fa));
  EXPECT_EQ(c.width, 1280);
  EXPECT_EQ(c.height, 800);
  EXPECT_FALSE(c.min_size.has_value());
  EXPECT_FALSE(c.maximized);
  EXPECT_TRUE(c.visible);
  EXPECT_TRUE(c.focused);
  EXPECT_TRUE(c.decorations);
  EXPECT_TRUE(c.resizable);
  EXPECT_TRUE(c.drag_drop);
  EXPECT_EQ(c.init_script, vorel::extra_init_script(url::parse(vorel::PANEL_URL)->href()));
  auto made = std::static_pointer_cast<fwtest::FakeWindow>(app.window("vorel-game"));
  EXPECT_EQ(made->ops(), std::vector<std::string>{"focus"});
}

TEST(OpenWindow, SizeTitleAndLabelFromThePage) {
  struct Case {
    Json args;
    std::string label, title;
    double w, h;
  };
  const std::string brand(vorel::settings::brand_fa);
  const Case cases[] = {
      {{{"width", 100}, {"height", 100}}, "vorel-game", brand, 480, 360},
      {{{"width", 9000.5}, {"height", 99999}}, "vorel-game", brand, 7680, 4320},
      {{{"width", 700.25}, {"height", nullptr}}, "vorel-game", brand, 700.25, 800},
      {{{"title", ""}}, "vorel-game", "", 1280, 800},
      {{{"title", "Round 2"}, {"label", "Game 1!"}}, "Game1", "Round 2", 1280, 800},
      {{{"label", nullptr}, {"title", nullptr}}, "vorel-game", brand, 1280, 800},
      {{{"label", "\u0628\u0627\u0632\u06cc"}}, "vorel-game", brand, 1280, 800},
      {{{"label", "Main"}}, "Main", brand, 1280, 800},
  };
  for (auto c : cases) {
    fwtest::FakeApp app;
    c.args["url"] = on_panel("/x");
    auto out = open_window(app, c.args);
    ASSERT_TRUE(out.answer->ok()) << c.args.dump() << out.answer->text();
    ASSERT_EQ(app.created.size(), 1u) << c.args.dump();
    EXPECT_EQ(app.created[0].label, c.label) << c.args.dump();
    EXPECT_EQ(app.created[0].title, c.title) << c.args.dump();
    EXPECT_EQ(app.created[0].width, c.w) << c.args.dump();
    EXPECT_EQ(app.created[0].height, c.h) << c.args.dump();
  }
}

TEST(OpenWindow, ExistingLabelIsOnlyBroughtForward) {
  fwtest::FakeApp app;
  auto main = app.add_window("main", on_panel("/app/panel"));
  auto out = open_window(app, {{"url", on_panel("/elsewhere")}, {"label", "main"}, {"title", "t"}, {"width", 500}});
  EXPECT_TRUE(out.answer->ok());
  EXPECT_TRUE(app.created.empty());
  EXPECT_EQ(main->ops(), (std::vector<std::string>{"show", "focus"}));
  EXPECT_EQ(*main->url(), on_panel("/app/panel"));

  // A second call without a label finds the first "vorel-game" window.
  ASSERT_TRUE(open_window(app, {{"url", on_panel("/one")}}).answer->ok());
  ASSERT_TRUE(open_window(app, {{"url", on_panel("/two")}}).answer->ok());
  ASSERT_EQ(app.created.size(), 1u);
  auto game = std::static_pointer_cast<fwtest::FakeWindow>(app.window("vorel-game"));
  EXPECT_EQ(game->ops(), (std::vector<std::string>{"focus", "show", "focus"}));
}

TEST(OpenWindow, FailedShowOrFocusIsNotReported) {
  fwtest::FakeApp app;
  auto main = app.add_window("main", on_panel("/"));
  main->fail_with = fw::kLoopEnded;
  EXPECT_TRUE(open_window(app, {{"url", on_panel("/")}, {"label", "main"}}).answer->ok());
}

TEST(OpenWindow, RefusalsTouchNoWindow) {
  struct Case {
    fw::Payload args;
    std::string text;
  };
  const std::string host = panel_host();
  const Case cases[] = {
      {Json{{"url", "nope"}, {"label", "main"}}, "vorel_open_window: bad address"},
      {Json{{"url", "http://" + host + "/"}, {"label", "main"}}, "vorel_open_window: foreign host refused"},
      {Json{{"url", "https://other.example/"}, {"label", "main"}}, "vorel_open_window: foreign host refused"},
      {Json{{"label", "main"}},
       "invalid args `url` for command `vorel_open_window`: command vorel_open_window missing required key url"},
      {Json{{"url", on_panel("/")}, {"title", 5}},
       "invalid args `title` for command `vorel_open_window`: invalid type: integer `5`, expected a string"},
      {Json{{"url", on_panel("/")}, {"width", "800"}, {"label", 1}},
       "invalid args `width` for command `vorel_open_window`: invalid type: string \"800\", expected f64"},
  };
  for (const auto& c : cases) {
    fwtest::FakeApp app;
    auto main = app.add_window("main", on_panel("/"));
    auto call = fwtest::make_call("vorel_open_window", c.args, nullptr, &app);
    vorel::vorel_open_window(std::move(call.invoke));
    EXPECT_FALSE(call.answer->ok());
    EXPECT_EQ(call.answer->text(), c.text);
    EXPECT_TRUE(main->ops().empty());
    EXPECT_TRUE(app.created.empty());
  }
}

TEST(OpenWindow, FrameworkRefusalIsTheAnswer) {
  fwtest::FakeApp app;
  app.create_fails = "window builder refused";
  auto out = open_window(app, {{"url", on_panel("/")}});
  EXPECT_FALSE(out.answer->ok());
  EXPECT_EQ(out.answer->text(), "window builder refused");
}

// Every refusal of the second-process command answers before anything is started.
TEST(OpenAppWindow, RefusedAddressesStartNothing) {
  const std::pair<fw::Payload, std::string> cases[] = {
      {Json{{"url", "::not a url"}}, "bad address"},
      {Json{{"url", "http://" + panel_host() + "/"}}, "foreign host refused"},
      {Json{{"url", "https://other.example/"}}, "foreign host refused"},
      {Json{{"url", nullptr}},
       "invalid args `url` for command `vorel_open_app_window`: invalid type: null, expected a string"},
      {Json::object(),
       "invalid args `url` for command `vorel_open_app_window`: command vorel_open_app_window missing required key "
       "url"},
  };
  for (const auto& [args, text] : cases) {
    auto call = fwtest::make_call("vorel_open_app_window", args);
    vorel::vorel_open_app_window(std::move(call.invoke));
    EXPECT_FALSE(call.answer->ok());
    EXPECT_EQ(call.answer->text(), text);
  }
}

TEST(OpenAppWindow, OwnExecutableIsThisProgram) {
  auto path = vorel::own_executable_path();
  ASSERT_TRUE(path) << path.error();
  EXPECT_TRUE(fs::equivalent(*path, "/proc/self/exe"));
}

std::string wait_for_file(const fs::path& p) {
  for (int i = 0; i < 1000 && !fs::exists(p.string() + ".done"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(OpenAppWindow, StartsTheProgramWithExactlyOneArgument) {
  vtest::ScratchDir dir("vorel-windows");
  fs::path record = dir / "argv";
  fs::path script = dir / "shell";
  {
    std::ofstream out(script);
    out << "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" << record.string() << "'\n: > '"
        << record.string() << ".done'\n";
  }
  fs::permissions(script, fs::perms::owner_all);
  std::string address = on_panel("/app/x?a=1 2&b=$(id)");
  auto started = vorel::start_detached(script.string(), address);
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ(wait_for_file(record), "[" + script.string() + "]\n[" + address + "]\n");
}

TEST(OpenAppWindow, StartFailureIsTheSystemErrorText) {
  auto started = vorel::start_detached("/nonexistent/vorel-shell", "x");
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "No such file or directory (os error 2)");
}

}  // namespace
