// The download folders sit in the shared temporary directory: a folder that
// someone else made or can enter, or a link in its place, is refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sandbox.hpp"
#include "src/main/commands.hpp"
#include "src/main/download_slot.hpp"
#include "src/main/update.hpp"

namespace {

using namespace installer_test;
using fw::Json;

class FolderSafety : public ::testing::Test {
 protected:
  Sandbox box;
  ExitWatchApp app;
  fs::path folder() const { return box.tmp / "vorel-update"; }
  Outcome begin(std::string name = "u.AppImage") {
    return call(vorel::vorel_update_begin, app, "vorel_update_begin", {{"filename", name}});
  }
  Outcome chunk(std::string data) {
    return call(vorel::vorel_update_chunk, app, "vorel_update_chunk", {{"data", data}});
  }
};

TEST_F(FolderSafety, UnsafeFoldersAreRefused) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> plant;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"link to a folder",
       [&](const fs::path& f) {
         fs::create_directory(box.root / "elsewhere");
         fs::permissions(box.root / "elsewhere", fs::perms(0700));
         fs::create_directory_symlink(box.root / "elsewhere", f);
       },
       "download folder is a link"},
      {"dangling link", [&](const fs::path& f) { fs::create_symlink(box.root / "nowhere", f); },
       "download folder is a link"},
      {"plain file", [](const fs::path& f) { write_file(f, "x"); }, "download folder is not a directory"},
      {"group may write",
       [](const fs::path& f) {
         fs::create_directory(f);
         fs::permissions(f, fs::perms(0770));
       },
       "download folder is open to other users"},
      {"anyone may write",
       [](const fs::path& f) {
         fs::create_directory(f);
         fs::permissions(f, fs::perms(01777));
       },
       "download folder is open to other users"},
  };
  for (const auto& c : cases) {
    std::error_code ec;
    fs::remove_all(folder(), ec);
    fs::remove_all(box.root / "elsewhere", ec);
    c.plant(folder());
    auto b = begin();
    EXPECT_FALSE(b.ok) << c.what;
    EXPECT_EQ(b.text, c.answer) << c.what;
    EXPECT_FALSE(fs::exists(box.root / "elsewhere" / "u.AppImage")) << c.what;
  }
}

// Earlier builds, and other panels' builds, leave the folder 0755: nobody
// else could have put anything in it, so it is closed and used.
TEST_F(FolderSafety, OwnFolderThatOthersCannotWriteIsClosedAndUsed) {
  for (unsigned mode : {0755u, 0750u, 0711u, 0705u, 0500u, 01755u, 0700u}) {
    std::error_code ec;
    fs::remove_all(folder(), ec);
    fs::create_directory(folder());
    fs::permissions(folder(), fs::perms(mode));
    auto b = begin();
    EXPECT_TRUE(b.ok) << std::oct << mode << ": " << b.text;
    struct stat st {};
    ASSERT_EQ(::stat(folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u) << std::oct << mode;
    EXPECT_EQ(chunk("QUJD").text, "3") << std::oct << mode;
  }
}

TEST_F(FolderSafety, FolderOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand a folder to another user";
  fs::create_directory(folder());
  fs::permissions(folder(), fs::perms(0700));
  ASSERT_EQ(::chown(folder().c_str(), 65534, 65534), 0);
  EXPECT_EQ(begin().text, "download folder belongs to another user");
}

TEST_F(FolderSafety, FolderMadeUnsafeAfterBeginStopsChunks) {
  ASSERT_TRUE(begin().ok);
  fs::permissions(folder(), fs::perms(0777));
  EXPECT_EQ(chunk("QUJD").text, "download folder is open to other users");
  fs::permissions(folder(), fs::perms(0700));
  EXPECT_EQ(chunk("QUJD").text, "3");
  // Opened up only for reading: closed again through the chunk's open.
  fs::permissions(folder(), fs::perms(0755));
  EXPECT_EQ(chunk("QUJD").text, "6");
  struct stat st {};
  ASSERT_EQ(::stat(folder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(FolderSafety, LinkInPlaceOfTheFileIsNotFollowed) {
  fs::create_directory(folder());
  fs::permissions(folder(), fs::perms(0700));
  write_file(box.root / "victim", "keep");
  fs::create_symlink(box.root / "victim", folder() / "u.AppImage");
  EXPECT_EQ(begin().text, "Too many levels of symbolic links (os error 40)");
  EXPECT_EQ(read_file(box.root / "victim"), "keep");
}

// Begin starts a new file of its own: a hard link under the name is
// replaced, never truncated or written through; a FIFO or a folder there is
// refused.
TEST_F(FolderSafety, BeginNeverWritesAnotherFile) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> plant;
    std::string answer;  // empty: begin succeeds
  };
  const std::vector<Case> cases = {
      {"hard link to another file",
       [&](const fs::path& f) {
         write_file(box.root / "victim", "keep");
         fs::create_hard_link(box.root / "victim", f);
       },
       ""},
      {"fifo", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, "Invalid argument (os error 22)"},
      {"folder", [](const fs::path& f) { fs::create_directory(f); }, "Is a directory (os error 21)"},
  };
  const fs::path file = folder() / "u.AppImage";
  for (const auto& c : cases) {
    std::error_code ec;
    fs::remove_all(folder(), ec);
    fs::remove(box.root / "victim", ec);
    fs::create_directory(folder());
    fs::permissions(folder(), fs::perms(0700));
    c.plant(file);
    auto b = begin();
    if (!c.answer.empty()) {
      EXPECT_FALSE(b.ok) << c.what;
      EXPECT_EQ(b.text, c.answer) << c.what;
      continue;
    }
    ASSERT_TRUE(b.ok) << c.what << ": " << b.text;
    EXPECT_EQ(read_file(box.root / "victim"), "keep") << c.what;
    EXPECT_EQ(chunk("QUJD").text, "3") << c.what;
    EXPECT_EQ(read_file(box.root / "victim"), "keep") << c.what;
    EXPECT_EQ(read_file(file), "ABC") << c.what;
    EXPECT_EQ(fs::hard_link_count(file), 1u) << c.what;
  }
}

TEST_F(FolderSafety, SwappedFileIsNeitherAppendedNorInstalled) {
  ASSERT_TRUE(begin().ok);
  ASSERT_EQ(chunk(b64("#!/bin/sh\n")).text, "10");
  const fs::path file = folder() / "u.AppImage";
  // The same name now points at another file of the same size.
  write_file(box.root / "other", "#!/bin/sh\n", fs::perms(0755));
  fs::rename(box.root / "other", file);
  auto install = call(vorel::vorel_update_install, app, "vorel_update_install");
  EXPECT_EQ(install.text, "download file was replaced");
  EXPECT_EQ(chunk("QQ").text, "download file was replaced");
  fs::remove(file);
  fs::create_symlink(box.root / "other-target", file);
  EXPECT_EQ(chunk("QQ").text, "Too many levels of symbolic links (os error 40)");
  EXPECT_FALSE(fs::exists(box.root / "other-target"));
  EXPECT_TRUE(app.exit_codes.empty());
}

}  // namespace
