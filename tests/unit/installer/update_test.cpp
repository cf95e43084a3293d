/*
 * Drives an update from download to started installer through the application's own command
 * handlers. A download begins under a file name, base64 chunks append to it and report progress,
 * and an install checks what was written, starts it and schedules the exit. The small functions
 * for percent, kind and command line are checked by table first. The rest shares one fixture: the
 * handlers keep the current download in a slot of the app's state, so a case calls begin, then
 * chunk, then install, and a later begin replaces the earlier download.
 */
#include "src/main/update.hpp"

#include <gtest/gtest.h>

#include "sandbox.hpp"
#include "src/main/commands.hpp"

namespace {

using namespace installer_test;
using fw::Json;

// Halves round up: 1 of 200 is 0.5 % and gives 1, 199 of 200 is 99.5 % and gives 100, while 1 of 3
// stays at 33. More bytes than announced stop at 100, even for the largest count. A total of 0
// means no percentage can be given, and the answer is -1 whatever was received.
TEST(UpdatePercent, RoundsHalfUpAndCaps) {
  struct Case {
    std::uint64_t received, total;
    int percent;
  };
  const std::vector<Case> cases = {
      {1, 200, 1}, {199, 200, 100}, {0, 200, 0}, {300, 200, 100}, {5, 0, -1},
      {0, 0, -1},  {1, 3, 33},      {2, 3, 67},  {200, 200, 100}, {UINT64_MAX, 1, 100},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vorel::update_percent(c.received, c.total), c.percent) << c.received << "/" << c.total;
  }
  // The text sent to the page uses the same rounding, so 100 can appear one byte before the end; a
  // reader must compare the two counts to know that a download is whole.
  EXPECT_EQ(vorel::update_progress_json(199, 200), R"({"received":199,"total":200,"percent":100})");
  EXPECT_EQ(vorel::update_progress_json(7, 0), R"({"received":7,"total":0,"percent":-1})");
}

// The ending is compared without regard to case, and a path that ends in a slash has no file name
// and so falls to the other kind.
TEST(UpdateKind, ChosenByTheFileName) {
  using K = vorel::UpdateKind;
  const std::vector<std::pair<std::string, K>> cases = {
      {"/t/vorel-update/setup.msi", K::setup},
      {"/t/vorel-update/Setup.EXE", K::setup},
      {"/t/vorel-update/Tool.AppImage", K::appimage},
      {"/t/vorel-update/tool.APPIMAGE", K::appimage},
      {"/t/vorel-update/x.deb", K::other},
      {"/t/vorel-update/", K::other},
  };
  for (const auto& [path, kind] : cases) EXPECT_EQ(vorel::update_kind(path), kind) << path;
  // A setup is started by its own path with three switches. A file of the other kind goes to
  // xdg-open, a bare name that has to be looked up, hence search_path.
  auto setup = vorel::update_installer("/t/setup.msi", K::setup);
  EXPECT_EQ(setup.argv, (std::vector<std::string>{"/t/setup.msi", "/S", "/UPDATE", "/R"}));
  auto other = vorel::update_installer("/t/x.deb", K::other);
  EXPECT_EQ(other.argv, (std::vector<std::string>{"xdg-open", "/t/x.deb"}));
  EXPECT_TRUE(other.search_path);
  EXPECT_TRUE(other.null_output);
}

// Holds what one case needs; gtest builds a new object for each test, so no slot, event or exit
// code carries over. The sandbox is declared before the app and therefore outlives it when both
// are destroyed.
class Update : public ::testing::Test {
 protected:
  Sandbox box;
  ExitWatchApp app;

  // Without a second argument the total is sent as JSON null, which stands for a download of
  // unknown size.
  Outcome begin(std::string name, Json total = nullptr) {
    return call(vorel::vorel_update_begin, app, "vorel_update_begin", {{"filename", name}, {"total", total}});
  }
  Outcome chunk(std::string data) {
    return call(vorel::vorel_update_chunk, app, "vorel_update_chunk", {{"data", data}});
  }
  Outcome install() { return call(vorel::vorel_update_install, app, "vorel_update_install"); }
  fs::path folder() const { return box.tmp / "vorel-update"; }
  // Pushes bytes in chunks of at most step bytes.
  void push(std::string_view bytes, std::size_t step) {
    // The substr call shortens the last piece by itself: 900 bytes in steps of 300 make three
    // chunks, and an empty input makes none. A failed ASSERT leaves only this helper, not the test
    // that called it.
    for (std::size_t i = 0; i < bytes.size(); i += step) ASSERT_TRUE(chunk(b64(bytes.substr(i, step))).ok);
  }
};

TEST_F(Update, ChunksSendProgressInOrder) {
  ASSERT_TRUE(begin("Tool.AppImage", 200).ok);
  EXPECT_EQ(chunk(b64(std::string(1, 'x'))).text, "1");
  EXPECT_EQ(chunk(b64(std::string(198, 'x'))).text, "199");
  // A chunk that does not decode must leave the count and the events alone: the next byte brings
  // the answer to 200, and the list below holds three events for four calls.
  EXPECT_EQ(chunk("Q*").text, "bad base64");
  EXPECT_EQ(chunk(b64(std::string(1, 'x'))).text, "200");
  const std::vector<std::pair<std::string, std::string>> want = {
      {"vorel://update-progress", R"({"received":1,"total":200,"percent":1})"},
      {"vorel://update-progress", R"({"received":199,"total":200,"percent":100})"},
      {"vorel://update-progress", R"({"received":200,"total":200,"percent":100})"},
  };
  EXPECT_EQ(app.events, want);
}

// The page's listener must see a chunk's progress before the chunk's answer.
TEST_F(Update, EachChunkAnswersAfterItsProgressEvent) {
  // Notes how many events the app had at the very moment the answer arrived; looking after the
  // call returned could not tell which of the two came first.
  struct SeenAtAnswer : fw::Reply::Sink {
    explicit SeenAtAnswer(ExitWatchApp& a) : app(a) {}
    void settle(bool ok, std::string text) override {
      answered = ok ? text : "error: " + text;
      events_then = app.events.size();
    }
    ExitWatchApp& app;
    std::string answered;
    std::size_t events_then = 0;
  };
  ASSERT_TRUE(begin("Tool.AppImage", 3).ok);
  // Both strings are base64 without padding: the first decodes to one byte and the second to two,
  // so the answers are 1 and then 3.
  for (const auto& [data, received] : std::vector<std::pair<std::string, std::string>>{{"QQ", "1"}, {"QUI", "3"}}) {
    auto sink = std::make_shared<SeenAtAnswer>(app);
    const std::size_t before = app.events.size();
    // The handler is invoked directly because the answer has to go to this case's own sink.
    vorel::vorel_update_chunk(fw::Invoke{"vorel_update_chunk", Json{{"data", data}}, nullptr, &app, fw::Reply(sink)});
    EXPECT_EQ(sink->answered, received);
    EXPECT_EQ(sink->events_then, before + 1) << "answered before the progress event of " << data;
  }
}

TEST_F(Update, ProgressWithoutTotal) {
  ASSERT_TRUE(begin("Tool.AppImage").ok);
  ASSERT_TRUE(chunk("QUJD").ok);
  ASSERT_EQ(app.events.size(), 1u);
  EXPECT_EQ(app.events[0].second, R"({"received":3,"total":0,"percent":-1})");
}

TEST_F(Update, RefusalsInTheirOrder) {
  EXPECT_EQ(install().text, "no download in progress");
  ASSERT_TRUE(begin("Tool.AppImage", 1000).ok);
  EXPECT_EQ(install().text, "incomplete download") << "no chunk yet";
  push(std::string(900, 'x'), 300);
  // The file agrees with the 900 counted bytes, but not with the 1000 announced, and this has an
  // answer of its own.
  EXPECT_EQ(install().text, "size mismatch");
  // Beginning again with no total takes the announced size out of play, so from here only the file
  // and the count are compared.
  ASSERT_TRUE(begin("Tool.AppImage").ok);
  push(std::string(900, 'x'), 300);
  { std::ofstream(folder() / "Tool.AppImage", std::ios::app) << "tail"; }
  // The file now has 904 bytes against a count of 900.
  EXPECT_EQ(install().text, "incomplete download") << "file longer than the count";
  fs::remove(folder() / "Tool.AppImage");
  EXPECT_EQ(install().text, "incomplete download") << "file gone";
  EXPECT_TRUE(app.exit_codes.empty());
}

// The downloaded setup file has no execute right and the install does not add one, so the system
// refuses to run it; the failure must reach the page as text and must not end the application.
TEST_F(Update, SetupThatCannotRunFailsToStart) {
  ASSERT_TRUE(begin("setup.msi").ok);
  push(recorder_text(), 64);
  EXPECT_EQ(install().text, "Failed to start installer: Permission denied (os error 13)");
  EXPECT_TRUE(app.exit_codes.empty());
}

TEST_F(Update, StartsTheInstallerKindsWithTheirArguments) {
  struct Case {
    std::string name;
    bool make_runnable;  // the page's file gets execute rights behind the back
    std::string record;  // which recorder log to read
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {"setup.msi", true, "setup.msi", {"/S", "/UPDATE", "/R"}},
      {"Setup.EXE", true, "Setup.EXE", {"/S", "/UPDATE", "/R"}},
      {"Tool.AppImage", false, "Tool.AppImage", {}},
      {"x.deb", false, "xdg-open", {"<path>"}},
  };
  // Answers to the name of the system's opener, so that the x.deb row can be read back from a log
  // like the others.
  box.add_recorder("xdg-open");
  for (const auto& c : cases) {
    ASSERT_TRUE(begin(c.name).ok) << c.name;
    // The bytes downloaded are themselves a recorder program, so a started file logs its own name
    // and arguments.
    push(recorder_text(), 100);
    const fs::path file = folder() / c.name;
    // This has to follow begin and push, since the file does not exist before them.
    if (c.make_runnable) fs::permissions(file, fs::perms(0700));
    auto slot = app.state<vorel::UpdateSlot>();
    auto started = vorel::start_update_installer(*slot);
    ASSERT_TRUE(started) << c.name << ": " << started.error();
    EXPECT_EQ(*started, file);
    // The installer is a separate process, and its log may appear some time after the start has
    // returned.
    ASSERT_TRUE(wait_for_file(box.record_path(c.record))) << c.name;
    std::vector<std::string> want = {c.record};
    for (const auto& a : c.args) want.push_back(a == "<path>" ? file.string() : a);
    EXPECT_EQ(box.record_of(c.record), want) << c.name;
    if (c.name == "Tool.AppImage") {
      // Nothing in the test set this mode: an app image is made executable by the start itself.
      EXPECT_EQ(mode_of(file), 0755u);
    }
    // The slot keeps its record: installing again starts the same file.
    EXPECT_TRUE(vorel::start_update_installer(*slot));
  }
}

// Refusals of every kind, the last just before a good install: none of them
// may schedule an exit (one would come before the good one's, or as a second).
// The good one exits 0.9 s after its call: a bound from below that the delay
// guarantees, and one from above with room for a busy machine.
TEST_F(Update, OnlyAStartedInstallerExitsAfterItsDelay) {
  using namespace std::chrono_literals;
  EXPECT_EQ(install().text, "no download in progress");
  ASSERT_TRUE(begin("Tool.AppImage", 1000).ok);
  EXPECT_EQ(install().text, "incomplete download");
  push(std::string(900, 'x'), 300);
  EXPECT_EQ(install().text, "size mismatch");
  ASSERT_TRUE(begin("setup.msi").ok);
  push(recorder_text(), 64);
  EXPECT_EQ(install().text, "Failed to start installer: Permission denied (os error 13)");

  ASSERT_TRUE(begin("Tool.AppImage").ok);
  push(recorder_text(), 50);
  // Read before the call, so the measured span includes the whole delay and cannot fall short of
  // it.
  const auto called = std::chrono::steady_clock::now();
  auto done = install();
  ASSERT_TRUE(done.ok) << done.text;
  // The answer is a JSON string and is parsed before the comparison, not matched as raw text.
  EXPECT_EQ(Json::parse(done.text), (folder() / "Tool.AppImage").string());
  EXPECT_TRUE(wait_for_file(box.record_path("Tool.AppImage")));
  ASSERT_EQ(app.wait_exit(), std::vector<int>{0});
  const auto after = app.exit_times().front() - called;
  EXPECT_GE(after, 900ms);
  EXPECT_LT(after, 1600ms);
  // Gives a second exit time to arrive; counting at once could miss it.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(app.exit_times().size(), 1u) << "a refusal scheduled an exit too";
}

}  // namespace
