/*
 * Checks how a window notices that the user signed out in another app, by comparing a stamp file
 * with the process-wide last_seen_signed_out_at. A stamp above the seen value clears the cookies,
 * then loads the start address; otherwise the check only reads the window's address. The check
 * returns false once the window refuses a call, and that ends the watching loops. Most cases run
 * one check directly, and the last three run the loops on a thread of their own and join it.
 */
#include "src/signin/signout_detection.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "fakes.hpp"
#include "shell_signin_fixture.hpp"
#include "src/signin/signin_shell.hpp"

namespace {

using namespace std::chrono_literals;
using vorel::check_signed_out_elsewhere;
using vorel::last_seen_signed_out_at;

const std::string kStart = "https://app.vorel.localhost/app/orchid-desk-line?standalone=1&sv=1.0.0.11#top";

class Detection : public shell_signin_test::SigninDirFixture {
 protected:
  void SetUp() override {
    SigninDirFixture::SetUp();
    // The seen value is a process-wide variable, so one left by an earlier test would hide smaller
    // stamps in the next.
    last_seen_signed_out_at = 0;
  }
  std::shared_ptr<fwtest::FakeWindow> window_ =
      std::make_shared<fwtest::FakeWindow>("main", "https://app.vorel.localhost/api/sso/session?ticket=x");
};

TEST_F(Detection, ResetsOnlyForANewerStamp) {
  struct Case {
    std::optional<std::string> file;  // nullopt: no stamp file
    std::int64_t seen;
    bool reset;
  };
  // Only a strictly greater stamp resets: 101 against 100 does, 100 and 99 do not. The comparison
  // is signed, so -3 beats -9, while -5 does not beat 0. Blanks around the number are accepted,
  // and text that is no number counts as no news.
  const Case cases[] = {
      {std::nullopt, 0, false}, {"0\n", 0, false},
      {"-5\n", 0, false},       {"100\n", 100, false},
      {"99\n", 100, false},     {"101\n", 100, true},
      {"abc\n", 0, false},      {" 7 \n", 0, true},
      {"-3\n", -9, true},       {"9223372036854775807\n", 0, true},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(stamp_file());
    if (c.file) write_stamp(*c.file);
    last_seen_signed_out_at = c.seen;
    // A new window for each case starts with an empty list of operations.
    auto w = std::make_shared<fwtest::FakeWindow>("main", "https://app.vorel.localhost/x");
    EXPECT_TRUE(check_signed_out_elsewhere(*w, kStart));
    std::vector<std::string> want;
    if (c.reset) want = {"clear", "load " + kStart};
    EXPECT_EQ(w->ops(), want) << c.file.value_or("(none)");
    // Without a reset the seen value must stay put. Stamp 99 with 100 seen leaves 100, so an older
    // file cannot lower it.
    if (!c.reset) {
      EXPECT_EQ(last_seen_signed_out_at.load(), c.seen);
    }
  }
}

TEST_F(Detection, ActsOnceOnAStampAndLoadsTheStartAddress) {
  write_stamp("1700000000000\n");
  shell_signin_test::StreamCapture err(2);
  EXPECT_TRUE(check_signed_out_elsewhere(*window_, kStart));
  // The second check finds the same stamp already seen, so it adds neither an operation nor a log
  // line.
  EXPECT_TRUE(check_signed_out_elsewhere(*window_, kStart));
  EXPECT_EQ(last_seen_signed_out_at.load(), 1700000000000);
  EXPECT_EQ(window_->ops(), (std::vector<std::string>{"clear", "load " + kStart}));
  EXPECT_EQ(err.text(),
            "[vorel-signin] signed out elsewhere: clearing this app's cookies and showing the sign-in wall\n");

  // A later sign-out is acted on again.
  write_stamp("1700000000001\n");
  EXPECT_TRUE(check_signed_out_elsewhere(*window_, kStart));
  // Two operations from the first reset and two from the second.
  EXPECT_EQ(window_->ops().size(), 4u);
}

TEST_F(Detection, LoadsTheStartAddressAsTheParserWritesIt) {
  write_stamp("5\n");
  EXPECT_TRUE(check_signed_out_elsewhere(*window_, "HTTPS://APP.vorel.localhost/a b"));
  // The parser lower-cases scheme and host and turns the blank into %20; the path keeps its case.
  EXPECT_EQ(window_->ops().back(), "load https://app.vorel.localhost/a%20b");
}

TEST_F(Detection, AGoneWindowStopsTheWatch) {
  // No stamp file exists yet, so the failure comes from reading the address.
  window_->fail_with = fw::kWindowGone;
  EXPECT_FALSE(check_signed_out_elsewhere(*window_, kStart));
  // With a new stamp the refused load stops it too; the stamp stays seen.
  write_stamp("42\n");
  EXPECT_FALSE(check_signed_out_elsewhere(*window_, kStart));
  EXPECT_EQ(last_seen_signed_out_at.load(), 42);
}

TEST_F(Detection, FocusCheckResets) {
  write_stamp("77\n");
  vorel::check_signed_out_on_focus(window_, kStart);
  EXPECT_EQ(window_->ops(), (std::vector<std::string>{"clear", "load " + kStart}));
}

TEST_F(Detection, WatcherChecksUntilTheWindowIsGone) {
  write_stamp("10\n");
  std::thread watcher(vorel::watch_signed_out, window_, kStart, 5ms);
  // The watcher resets once, then keeps reading the address until it fails.
  // Wait for both steps of the reset: failing the window between them would
  // refuse the load.
  while (window_->ops().size() < 2) std::this_thread::sleep_for(1ms);
  // kLoopEnded stops the watch just as kWindowGone does elsewhere. Without a failing call the loop
  // would go on and join() would never return.
  window_->fail_with = fw::kLoopEnded;
  watcher.join();
  EXPECT_EQ(window_->ops(), (std::vector<std::string>{"clear", "load " + kStart}));
}

TEST_F(Detection, WatcherThreadEndsAtItsFirstCheckOnceTheWindowIsGone) {
  window_->fail_with = fw::kWindowGone;
  const auto start = std::chrono::steady_clock::now();
  std::thread watcher(vorel::signed_out_watch_thread, window_, kStart);
  watcher.join();  // about 1.5 s
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(window_->ops().empty());
  // The lower bound shows that the wait comes before the first check: a check made at once would
  // end the thread near 0 s.
  EXPECT_GE(took, 1500ms);
  EXPECT_LT(took, 2500ms);
}

// The checks of the shell's watcher come 1.5 s apart: each one reads the
// window's address when there is nothing to do; the second read fails.
TEST_F(Detection, WatcherThreadChecksEveryOneAndAHalfSeconds) {
  struct Reads : fwtest::FakeWindow {
    Reads() : FakeWindow("main", "https://app.vorel.localhost/x") {}
    base::Result<std::string> url() const override {
      std::lock_guard l(m);
      at.push_back(std::chrono::steady_clock::now());
      // The first read succeeds and keeps the loop going; the second ends it, which leaves exactly
      // two time points.
      if (at.size() >= 2) return base::fail(fw::kWindowGone);
      return FakeWindow::url();
    }
    // Mutable because url() is const and still has to record its calls.
    mutable std::mutex m;
    mutable std::vector<std::chrono::steady_clock::time_point> at;
  };
  auto window = std::make_shared<Reads>();
  const auto start = std::chrono::steady_clock::now();
  std::thread watcher(vorel::signed_out_watch_thread, window, kStart);
  watcher.join();
  // Fatal on a wrong count, because both entries are indexed below. The thread has been joined, so
  // reading them needs no lock.
  ASSERT_EQ(window->at.size(), 2u);
  for (const auto& gap : {window->at[0] - start, window->at[1] - window->at[0]}) {
    EXPECT_GE(gap, 1500ms);
    EXPECT_LT(gap, 2500ms);
  }
}

}  // namespace
