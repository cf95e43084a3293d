#include "src/main/download_slot.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "sandbox.hpp"
#include "src/main/commands.hpp"

namespace {

using namespace installer_test;
using fw::Json;

class DownloadSlots : public ::testing::Test {
 protected:
  Sandbox box;
  ExitWatchApp app;

  Outcome begin(std::string name, Json total = nullptr) {
    return call(vorel::vorel_mirvok_begin, app, "vorel_mirvok_begin", {{"filename", name}, {"total", total}});
  }
  Outcome chunk(std::string data) {
    return call(vorel::vorel_mirvok_chunk, app, "vorel_mirvok_chunk", {{"data", data}});
  }
  Outcome cancel() { return call(vorel::vorel_mirvok_cancel, app, "vorel_mirvok_cancel"); }
  fs::path folder() const { return box.tmp / "vorel-mirvok"; }
  std::shared_ptr<vorel::MirvokSlot> slot() { return app.state<vorel::MirvokSlot>(); }
};

TEST_F(DownloadSlots, BeginAnswersThePathAndChunksCount) {
  auto b = begin("../../x.deb", 6);
  ASSERT_TRUE(b.ok) << b.text;
  EXPECT_EQ(Json::parse(b.text), (folder() / "x.deb").string());
  EXPECT_EQ(mode_of(folder()), 0700u);
  EXPECT_EQ(chunk("QUJD").text, "3");
  EXPECT_EQ(chunk("").text, "3");
  EXPECT_EQ(chunk("REVG").text, "6");
  EXPECT_EQ(read_file(folder() / "x.deb"), "ABCDEF");
  auto guard = slot()->lock();
  ASSERT_TRUE(*guard);
  EXPECT_EQ((*guard)->total, 6u);
  EXPECT_EQ((*guard)->received, 6u);
}

TEST_F(DownloadSlots, NullTotalStoresZero) {
  ASSERT_TRUE(begin("t.deb").ok);
  auto count = vorel::append_chunk(*slot(), "QQ==");
  ASSERT_TRUE(count);
  EXPECT_EQ(count->received, 1u);
  EXPECT_EQ(count->total, 0u);
}

TEST_F(DownloadSlots, RefusedNamesCreateNothing) {
  EXPECT_EQ(begin("..deb").text, "unsupported installer kind");
  EXPECT_EQ(begin("???").text, "bad installer name");
  EXPECT_FALSE(fs::exists(folder()));
  EXPECT_EQ(chunk("QQ").text, "no download in progress");
}

TEST_F(DownloadSlots, SecondBeginReplacesTheRecord) {
  ASSERT_TRUE(begin("a.deb").ok);
  ASSERT_EQ(chunk("QUJD").text, "3");
  ASSERT_TRUE(begin("b.deb").ok);
  EXPECT_EQ(read_file(folder() / "a.deb"), "ABC") << "the earlier file stays";
  EXPECT_EQ(chunk("QQ").text, "1");
  EXPECT_EQ(read_file(folder() / "b.deb"), "A");
  ASSERT_TRUE(begin("b.deb").ok);
  EXPECT_EQ(fs::file_size(folder() / "b.deb"), 0u) << "same name starts empty";
  EXPECT_EQ(chunk("QUJD").text, "3");
}

TEST_F(DownloadSlots, BadChunkChangesNothing) {
  ASSERT_TRUE(begin("a.deb").ok);
  ASSERT_EQ(chunk("QUJD").text, "3");
  EXPECT_EQ(chunk("Q*").text, "bad base64");
  EXPECT_EQ(read_file(folder() / "a.deb"), "ABC");
  EXPECT_EQ(chunk("QQ").text, "4");
}

TEST_F(DownloadSlots, VanishedFileIsNotRecreated) {
  ASSERT_TRUE(begin("a.deb").ok);
  fs::remove(folder() / "a.deb");
  auto c = chunk("QUJD");
  EXPECT_FALSE(c.ok);
  EXPECT_EQ(c.text, "No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(folder() / "a.deb"));
  fs::remove_all(folder());
  EXPECT_EQ(chunk("QUJD").text, "No such file or directory (os error 2)");
}

TEST_F(DownloadSlots, CancelEmptiesTheSlotAndDeletesTheFile) {
  EXPECT_EQ(cancel().text, "null");
  ASSERT_TRUE(begin("a.deb").ok);
  ASSERT_EQ(chunk("QUJD").text, "3");
  EXPECT_EQ(cancel().text, "null");
  EXPECT_FALSE(fs::exists(folder() / "a.deb"));
  EXPECT_EQ(chunk("QQ").text, "no download in progress");
}

TEST_F(DownloadSlots, FailedWriteLeavesTheCountAlone) {
  ASSERT_TRUE(begin("a.deb").ok);
  ASSERT_EQ(chunk("QUJD").text, "3");
  // A file size limit makes the write fail as a full disk would.
  struct rlimit old {};
  ::getrlimit(RLIMIT_FSIZE, &old);
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 4;
  ::setrlimit(RLIMIT_FSIZE, &small);
  auto c = chunk(b64("0123456789"));
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(c.ok);
  EXPECT_EQ(c.text, "File too large (os error 27)");
  EXPECT_EQ(chunk("").text, "3");
  EXPECT_EQ(fs::file_size(folder() / "a.deb"), 4u) << "written bytes stay, uncounted";
}

TEST_F(DownloadSlots, SlotsAreIndependent) {
  ASSERT_TRUE(begin("a.deb").ok);
  auto u = call(vorel::vorel_update_chunk, app, "vorel_update_chunk", {{"data", "QQ"}});
  EXPECT_EQ(u.text, "no download in progress");
  EXPECT_EQ(chunk("QQ").text, "1");
}

TEST_F(DownloadSlots, PageKeysAreTakenByTheBridgeRules) {
  auto missing = call(vorel::vorel_mirvok_begin, app, "vorel_mirvok_begin", Json::object());
  EXPECT_EQ(missing.text,
            "invalid args `filename` for command `vorel_mirvok_begin`: command vorel_mirvok_begin missing required key "
            "filename");
  auto negative = begin("a.deb", -1);
  EXPECT_FALSE(negative.ok);
  EXPECT_EQ(negative.text,
            "invalid args `total` for command `vorel_mirvok_begin`: invalid value: integer `-1`, expected u64");
  EXPECT_FALSE(fs::exists(folder()));
}

}  // namespace
