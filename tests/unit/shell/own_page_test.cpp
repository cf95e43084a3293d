/*
 * Checks that only a window labelled main, showing an https page on the panel's host, counts as
 * the application's own page. One table of labels, addresses and verdicts runs first against the
 * guard and then against the three command handlers that answer by it, so both must agree row by
 * row. The fake windows record what was asked of them and can be told to fail.
 */
#include "src/main/own_page.hpp"

#include <gtest/gtest.h>

#include "fakes.hpp"
#include "src/main/commands.hpp"

namespace {

const std::string kHost(vorel::settings::app_host);

struct Case {
  const char* label;
  std::string url;
  bool own;
};

// Path and port do not matter, but scheme, host and the exact case of the label do. The host's
// name inside a query does not count as the host.
std::vector<Case> cases() {
  return {
      {"main", std::string(vorel::PANEL_URL), true},
      {"main", "https://" + kHost + "/other/path", true},
      {"main", "https://" + kHost + ":444/", true},
      {"main", "http://" + kHost + "/", false},
      {"main", "vorel://localhost/index.html", false},
      {"main", "https://evil.test/?" + kHost, false},
      {"main", "", false},
      {"Main", std::string(vorel::PANEL_URL), false},
      {"vorel-battle-1", std::string(vorel::PANEL_URL), false},
      {"private-x", std::string(vorel::PANEL_URL), false},
  };
}

TEST(OwnPage, OnlyMainOnThePanelHostOverHttps) {
  for (const auto& c : cases()) {
    fwtest::FakeWindow w(c.label, c.url);
    EXPECT_EQ(vorel::is_own_page(w), c.own) << c.label << " " << c.url;
  }
  fwtest::FakeWindow gone("main", std::string(vorel::PANEL_URL));
  // When the window's address cannot be read, the guard answers no, even though label and address
  // would both have passed.
  gone.fail_with = fw::kWindowGone;
  EXPECT_FALSE(vorel::is_own_page(gone));
}

TEST(GateAndReady, AnswerByTheGuard) {
  for (const auto& c : cases()) {
    for (auto* handler : {&vorel::vorel_gate_open, &vorel::vorel_gate_show, &vorel::vorel_app_ready}) {
      auto w = std::make_shared<fwtest::FakeWindow>(c.label, c.url);
      auto call = fwtest::make_call("x", fw::Json::object(), w);
      (*handler)(std::move(call.invoke));
      ASSERT_EQ(call.answer->count(), 1);
      // All three handlers share the guard, but only the two gate handlers show the window; the
      // ready handler answers null without touching it.
      bool ready = handler == &vorel::vorel_app_ready;
      if (c.own) {
        EXPECT_EQ(call.answer->text(), "null");
        EXPECT_EQ(w->ops(), ready ? std::vector<std::string>{} : std::vector<std::string>{"show"});
      } else {
        EXPECT_EQ(call.answer->text(),
                  ready ? "ready: not the application's own page" : "gate: not the application's own page");
        EXPECT_TRUE(w->ops().empty());
      }
    }
  }
}

TEST(Gate, ReportsAShowThatCannotBeDelivered) {
  // The address was read; the show request then fails.
  struct Failing : fwtest::FakeWindow {
    using FakeWindow::FakeWindow;
    // Only show fails here, so the guard still passes and the error text comes from the step after
    // it.
    base::Result<void> show() override { return base::fail(fw::kLoopEnded); }
  };
  auto f = std::make_shared<Failing>("main", std::string(vorel::PANEL_URL));
  auto call2 = fwtest::make_call("vorel_gate_open", fw::Json::object(), f);
  vorel::vorel_gate_open(std::move(call2.invoke));
  EXPECT_FALSE(call2.answer->ok());
  EXPECT_EQ(call2.answer->text(), fw::kLoopEnded);
}

}  // namespace
