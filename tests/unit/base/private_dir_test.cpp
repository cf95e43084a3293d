// The private-folder checks shared by the download folders and the sign-in
// directory: what each kind of folder gives under each way of tightening.
#include "base/private_dir.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "scratch.hpp"

namespace {

namespace fs = std::filesystem;
using base::DirRefusal;
using base::Tighten;

// Uses lstat, so a link reports its own mode and not its target's. The mask keeps the sticky bit,
// which the 01777 row needs, and a path that cannot be read gives 0.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// One kind of folder with the outcome for each way of tightening. The modes are checked after a
// refusal too, so a refused folder must be left as it was.
struct DirCase {
  const char* name;
  // False when this user cannot plant it (giving a folder away takes root).
  bool (*plant)(const fs::path& dir);
  // Per way of tightening: the refusal (none: opened) and the mode after.
  DirRefusal if_closed, always, never;
  unsigned mode_if_closed, mode_always, mode_never;
};

bool make_with_mode(const fs::path& dir, unsigned mode) {
  fs::create_directory(dir);
  // Sets the mode in a second step because the umask would take bits away at creation, and a 0770
  // folder could come out as 0750.
  fs::permissions(dir, fs::perms(mode));
  return true;
}

class PrivateDir : public ::testing::TestWithParam<DirCase> {};

TEST_P(PrivateDir, OpensOrRefuses) {
  const auto& c = GetParam();
  // Each way gets a new scratch folder, since a successful open may already have changed the mode
  // to 0700.
  for (auto [tighten, refusal, mode] :
       {std::tuple{Tighten::if_closed, c.if_closed, c.mode_if_closed},
        std::tuple{Tighten::always, c.always, c.mode_always}, std::tuple{Tighten::never, c.never, c.mode_never}}) {
    vtest::ScratchDir scratch("base-dir-test");
    fs::path dir = fs::path(scratch.path()) / "d";
    // The skip leaves the whole test, so the remaining ways are not tried either.
    if (!c.plant(dir)) GTEST_SKIP() << "only root can give a folder to another owner";
    auto fd = base::open_private_dir(dir, tighten, false);
    if (refusal == DirRefusal::none) {
      ASSERT_TRUE(fd) << static_cast<int>(tighten) << " errno " << fd.error().os_errno;
      // Two checks in one: the result holds a value, and that value is an open descriptor.
      EXPECT_TRUE(*fd);
    } else {
      ASSERT_FALSE(fd) << static_cast<int>(tighten);
      EXPECT_EQ(fd.error().refusal, refusal) << static_cast<int>(tighten);
    }
    EXPECT_EQ(mode_of(dir), mode) << static_cast<int>(tighten);
  }
}

constexpr auto none = DirRefusal::none;
constexpr auto open_to_others = DirRefusal::open_to_others;

// The rows separate reading from writing by others. A 0755 folder is opened under if_closed and
// becomes 0700, but 0770 is refused there and keeps its mode, because others could already have
// put things in it. Tighten::always takes both and sets 0700, while Tighten::never changes no mode
// and still refuses a folder that others may write to. A link, a plain file or another user's
// folder is refused in all three ways.
INSTANTIATE_TEST_SUITE_P(
    Table, PrivateDir,
    ::testing::Values(DirCase{"private", [](const fs::path& d) { return make_with_mode(d, 0700); }, none, none, none,
                              0700, 0700, 0700},
                      DirCase{"readable_by_all", [](const fs::path& d) { return make_with_mode(d, 0755); }, none, none,
                              none, 0700, 0700, 0755},
                      DirCase{"group_may_write", [](const fs::path& d) { return make_with_mode(d, 0770); },
                              open_to_others, none, open_to_others, 0770, 0700, 0770},
                      DirCase{"anyone_may_write", [](const fs::path& d) { return make_with_mode(d, 01777); },
                              open_to_others, none, open_to_others, 01777, 0700, 01777},
                      DirCase{"link",
                              [](const fs::path& d) {
                                // The target is private and would be opened under its own name, so
                                // the refusal can only come from the link. The expected 0777 is
                                // the mode of the link itself.
                                make_with_mode(d.string() + ".real", 0700);
                                fs::create_directory_symlink(d.string() + ".real", d);
                                return true;
                              },
                              DirRefusal::link, DirRefusal::link, DirRefusal::link, 0777, 0777, 0777},
                      DirCase{"plain_file",
                              [](const fs::path& d) { return static_cast<bool>(std::ofstream(d) << "x"); },
                              DirRefusal::not_directory, DirRefusal::not_directory, DirRefusal::not_directory, 0644,
                              0644, 0644},
                      DirCase{"another_users",
                              [](const fs::path& d) {
                                make_with_mode(d, 0755);
                                // The user is checked first, so chown is tried by root only. A
                                // false result makes the test skip.
                                return ::geteuid() == 0 && ::chown(d.c_str(), 65534, 65534) == 0;
                              },
                              DirRefusal::not_ours, DirRefusal::not_ours, DirRefusal::not_ours, 0755, 0755, 0755}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PrivateDir, CreateMakesItAndItsParents) {
  vtest::ScratchDir scratch("base-dir-test");
  fs::path dir = fs::path(scratch.path()) / "a" / "b" / "d";
  // The trailing slash must not matter, and the missing parents "a" and "b" are made on the way.
  auto fd = base::open_private_dir(dir.string() + "/", Tighten::if_closed, true);
  ASSERT_TRUE(fd) << fd.error().os_errno;
  EXPECT_EQ(mode_of(dir), 0700u);
  std::ofstream(fs::path(scratch.path()) / "file") << "x";
  // make_dirs returns an errno value. A file in the middle of the path gives ENOTDIR, and a file
  // at its end gives EEXIST, since the name is taken by something other than a folder.
  EXPECT_EQ(base::make_dirs(fs::path(scratch.path()) / "file" / "x"), ENOTDIR);
  EXPECT_EQ(base::make_dirs(fs::path(scratch.path()) / "file"), EEXIST);
}

TEST(PrivateDir, FilesInItAreNeverReachedThroughALink) {
  vtest::ScratchDir scratch("base-dir-test");
  fs::path dir = fs::path(scratch.path()) / "d";
  make_with_mode(dir, 0700);
  std::ofstream(fs::path(scratch.path()) / "victim") << "keep";
  fs::create_symlink(fs::path(scratch.path()) / "victim", dir / "f");
  auto folder = base::open_private_dir(dir, Tighten::never, false);
  ASSERT_TRUE(folder);
  // Covers reading, truncating and creating, because each could touch the target in its own way if
  // the link were followed.
  for (int flags : {O_RDONLY, O_WRONLY | O_TRUNC, O_WRONLY | O_CREAT}) {
    auto file = base::open_in_dir(folder->get(), "f", flags, 0600);
    ASSERT_FALSE(file) << flags;
    // ELOOP is what an open with O_NOFOLLOW reports when the last part of the path is a link.
    EXPECT_EQ(file.error(), ELOOP);
  }
  // The first byte is still there, so the attempt with O_TRUNC did not empty the target.
  EXPECT_EQ(std::ifstream(fs::path(scratch.path()) / "victim").rdbuf()->sgetc(), 'k');
  auto made = base::open_in_dir(folder->get(), "g", O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_TRUE(made);
  // The flags passed in do not ask for close-on-exec, so open_in_dir must add it. FD_CLOEXEC is 1,
  // hence the comparison.
  EXPECT_GE(::fcntl(made->get(), F_GETFD) & FD_CLOEXEC, 1);
}

// The counterpart to open_private_dir for a folder the user picks: a link is followed, and a mode
// of 0777 is neither refused nor tightened. The second argument decides whether a missing folder
// is made.
TEST(ChosenDir, FollowsLinksAndChecksNothing) {
  vtest::ScratchDir scratch("base-dir-test");
  fs::path real = fs::path(scratch.path()) / "real", link = fs::path(scratch.path()) / "link";
  make_with_mode(real, 0777);
  fs::create_directory_symlink(real, link);
  EXPECT_TRUE(base::open_chosen_dir(link, false));
  EXPECT_EQ(mode_of(real), 0777u);
  EXPECT_FALSE(base::open_chosen_dir(fs::path(scratch.path()) / "missing", false));
  EXPECT_TRUE(base::open_chosen_dir(fs::path(scratch.path()) / "made", true));
}

// An empty TMPDIR would put the shared folders in the working directory.
TEST(TempDir, IsTmpdirWhenSetAndNotEmpty) {
  struct Case {
    std::optional<std::string> tmpdir;
    fs::path expected;
  };
  // An unset variable and an empty one both fall back to "/tmp". A relative value such as "rel"
  // comes back as it is, not made absolute.
  for (const auto& [tmpdir, expected] :
       {Case{std::nullopt, "/tmp"}, Case{"", "/tmp"}, Case{"/var/tmp", "/var/tmp"}, Case{"rel", "rel"}}) {
    // Made inside the loop, so TMPDIR is put back before the next case sets it.
    vtest::EnvGuard env;
    env.set("TMPDIR", tmpdir);
    EXPECT_EQ(base::temp_dir(), expected) << tmpdir.value_or("(unset)");
  }
}

}  // namespace
