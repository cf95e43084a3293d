/*
 * Checks how signin_dir builds the shared directory path from four environment variables. A
 * non-empty VOREL_SIGNIN_DIR is used as it stands; otherwise the base is XDG_RUNTIME_DIR, then
 * TMPDIR, then /tmp, followed by a name that carries a hash of HOME. Each row sets or unsets all
 * four, so the caller's own environment cannot change the result.
 */
#include "shared-signin/signin_dir.hpp"

#include <gtest/gtest.h>

#include "scratch.hpp"

using namespace shared_signin;
using vtest::EnvGuard;

namespace {

using Env = std::optional<std::string>;

// In each Env field nullopt means unset and "" means set but empty. The rows show that both lead
// to the same path.
struct DirCase {
  const char* name;
  Env signin_dir, runtime_dir, tmpdir, home;
  std::string expected;
};

class SigninDirPath : public ::testing::TestWithParam<DirCase> {};

TEST_P(SigninDirPath, ComputesTheSharedPath) {
  const auto& c = GetParam();
  EnvGuard env;
  env.set("VOREL_SIGNIN_DIR", c.signin_dir);
  env.set("XDG_RUNTIME_DIR", c.runtime_dir);
  env.set("TMPDIR", c.tmpdir);
  env.set("HOME", c.home);
  // Only the directory that the user named is used unchecked.
  bool chosen = c.signin_dir && !c.signin_dir->empty();
  EXPECT_EQ(signin_dir(), shared_signin::SigninDir(c.expected, chosen));
}

const Env none;

// A HOME that is not UTF-8 gives the same hash as a missing one. The last argument turns the row
// names into test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, SigninDirPath,
    ::testing::Values(
        DirCase{"no_home", none, "/run/user/7", none, none, "/run/user/7/vorel-signin-84222325"},
        DirCase{"home_user", none, "/run/user/7", none, "/home/user", "/run/user/7/vorel-signin-09ba673d"},
        DirCase{"home_not_utf8", none, "/run/user/7", none, "/home/\xff", "/run/user/7/vorel-signin-84222325"},
        DirCase{"runtime_trailing_slash", none, "/run/user/7/", none, "/home/user",
                "/run/user/7/vorel-signin-09ba673d"},
        DirCase{"fixed_dir_wins", "/srv/x", "/run/user/7", "/var/tmp", "/home/user", "/srv/x"},
        DirCase{"fixed_dir_relative", "rel/dir", "/run/user/7", none, none, "rel/dir"},
        DirCase{"fixed_dir_empty_ignored", "", "/run/user/7", none, "/home/user", "/run/user/7/vorel-signin-09ba673d"},
        DirCase{"runtime_empty_falls_back", none, "", none, "/home/user", "/tmp/vorel-signin-09ba673d"},
        DirCase{"runtime_unset_tmpdir", none, none, "/var/tmp", "/home/user", "/var/tmp/vorel-signin-09ba673d"},
        DirCase{"tmpdir_empty_falls_back", none, none, "", "/home/user", "/tmp/vorel-signin-09ba673d"},
        DirCase{"runtime_and_tmpdir_empty", none, "", "", "/home/user", "/tmp/vorel-signin-09ba673d"},
        DirCase{"empty_home_hashes_nothing", none, "/r", none, "", "/r/vorel-signin-84222325"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SigninDirHash, IsFnv1aLow32Bits) {
  // With no input FNV-1a returns its 64-bit start value cbf29ce484222325, whose low half is
  // expected here.
  EXPECT_EQ(signin_dir_hash(""), 0x84222325u);
  EXPECT_EQ(signin_dir_hash("/home/user"), 0x09ba673du);
  // A missing home hashes like an empty one. The length checked below is 13 characters of prefix
  // plus 8 digits, 21 in all.
  EXPECT_EQ(signin_dir_name(std::nullopt), "vorel-signin-84222325");
  // Leading zeros are kept: eight digits always.
  for (std::string home : {"a", "/root", "/home/\xc3\xa9l\xc3\xa8ve"}) EXPECT_EQ(signin_dir_name(home).size(), 21u);
}

// A slash is added only when the base is not empty and does not already end in one.
TEST(JoinPath, JoinsLikeAPath) {
  EXPECT_EQ(join_path("", "n"), "n");
  EXPECT_EQ(join_path("/", "n"), "/n");
  EXPECT_EQ(join_path("/a", "n"), "/a/n");
  EXPECT_EQ(join_path("a/", "n"), "a/n");
}

}  // namespace
