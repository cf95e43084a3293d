/*
 * Checks the signed-out-at file, which holds the time of the last sign-out in milliseconds as
 * decimal text. Reading gives 0 whenever there is no usable number, and renewing writes the clock
 * or the old value plus one, whichever is larger. Neither call reports an error, so the tests
 * judge them by the file's content and by what a later read returns. Links and directories that
 * others own or can write to count as unusable for both.
 */
#include "shared-signin/signout_stamp.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "scratch.hpp"
#include "shared-signin/record.hpp"

using namespace shared_signin;
using vtest::ScratchDir;

namespace {

struct StampCase {
  const char* name;
  std::string content;
  std::int64_t expected;
};

// Each row writes its content to a stamp file and compares the number read back. An expected 0
// stands for content that is refused as a whole.
class StampReader : public ::testing::TestWithParam<StampCase> {};

TEST_P(StampReader, ReadsTheFile) {
  ScratchDir scratch;
  vtest::write_file(scratch / "signed-out-at", GetParam().content);
  EXPECT_EQ(read_signed_out_at(scratch.path()), GetParam().expected);
}

// Blanks around the number are dropped, blanks inside it are not. Both ends of the 64-bit range
// are read exactly, while the twenty digits lie above 9223372036854775807 and give 0, not the
// maximum. "12abc" also gives 0, so a valid start is not enough.
INSTANTIATE_TEST_SUITE_P(
    Table, StampReader,
    ::testing::Values(StampCase{"blank_digits_newline", " 1234\n", 1234}, StampCase{"negative", "-5", -5},
                      StampCase{"plus", "+7", 7}, StampCase{"leading_zeros", "007\n", 7},
                      StampCase{"unicode_spaces", "\xE2\x80\x83\t42\xC2\xA0\n", 42},
                      StampCase{"max", "9223372036854775807\n", INT64_MAX},
                      StampCase{"min", "-9223372036854775808", INT64_MIN}, StampCase{"letters_after", "12abc", 0},
                      StampCase{"lone_plus", "+", 0}, StampCase{"lone_minus", "-", 0}, StampCase{"two_signs", "+-5", 0},
                      StampCase{"twenty_digits", "12345678901234567890", 0}, StampCase{"inner_blank", "12 34", 0},
                      StampCase{"empty", "", 0}, StampCase{"not_utf8", "12\xff", 0}, StampCase{"fraction", "1.5", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The first read finds a directory without the file, the second not even the directory.
TEST(StampReader, MissingFileOrDirectoryReadsZero) {
  ScratchDir scratch;
  EXPECT_EQ(read_signed_out_at(scratch.path()), 0);
  EXPECT_EQ(read_signed_out_at(scratch / "absent"), 0);
}

TEST(StampRenewal, FutureStampGrowsByOne) {
  ScratchDir scratch;
  // One hour ahead of the clock, so the clock cannot win and the old value plus one must be
  // written.
  std::int64_t future = now_millis() + 3'600'000;
  vtest::write_file(scratch / "signed-out-at", std::to_string(future) + "\n");
  renew_signed_out_at(scratch.path());
  EXPECT_EQ(vtest::read_file(scratch / "signed-out-at"), std::to_string(future + 1) + "\n");
  // Two sign-outs within one millisecond still leave distinct stamps.
  renew_signed_out_at(scratch.path());
  EXPECT_EQ(read_signed_out_at(scratch.path()), future + 2);
}

TEST(StampRenewal, BackToBackRenewalsDiffer) {
  ScratchDir scratch;
  renew_signed_out_at(scratch.path());
  std::int64_t first = read_signed_out_at(scratch.path());
  renew_signed_out_at(scratch.path());
  // Whether the clock has moved on or not, the second stamp is at least one higher, so the two
  // sign-outs can be told apart.
  EXPECT_GE(read_signed_out_at(scratch.path()), first + 1);
}

// Without a stored text not even the directory exists before the renewal.
struct NowCase {
  const char* name;
  std::optional<std::string> stored;
};

class StampRenewalToNow : public ::testing::TestWithParam<NowCase> {};

TEST_P(StampRenewalToNow, WritesTheClock) {
  ScratchDir scratch;
  // Two levels are missing in the first row, so the renewal has to create the parent as well.
  std::string dir = scratch / "new/vorel-signin-x";
  if (GetParam().stored) {
    std::filesystem::create_directories(dir);
    // Set explicitly so that the outcome does not depend on the umask of the test run.
    chmod(dir.c_str(), 0700);
    vtest::write_file(dir + "/signed-out-at", *GetParam().stored);
  }
  // The clock is read before and after the renewal, and the stamp must lie between the two. An
  // exact value could not be predicted.
  std::int64_t before = now_millis();
  renew_signed_out_at(dir);
  std::int64_t after = now_millis();
  std::string content = vtest::read_file(dir + "/signed-out-at");
  ASSERT_TRUE(content.ends_with("\n")) << content;
  std::int64_t stamp = std::stoll(content);
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, after);
}

// In every row the old value plus one loses to the clock: 1000 gives 1001, the garbage counts as
// 0, and the maximum wraps round to the lowest number. Without the last rule a stamp at the
// maximum could never be renewed.
INSTANTIATE_TEST_SUITE_P(Table, StampRenewalToNow,
                         ::testing::Values(NowCase{"no_directory_yet", std::nullopt}, NowCase{"older_stamp", "1000\n"},
                                           NowCase{"maximum_wraps", "9223372036854775807\n"},
                                           NowCase{"longer_garbage_truncated", "garbage garbage garbage garbage\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StampRenewal, NewDirectoryIsPrivate) {
  ScratchDir scratch;
  std::string dir = scratch / "vorel-signin-x";
  renew_signed_out_at(dir);
  struct stat st {};
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  // The mask keeps the set-id and sticky bits too, so the mode must be exactly 0700.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST(StampRenewal, UnwritableStampIsIgnored) {
  ScratchDir scratch;
  // A directory in the place of the file makes every attempt to write the stamp fail.
  std::filesystem::create_directory(scratch / "signed-out-at");
  renew_signed_out_at(scratch.path());  // must neither throw nor crash
  EXPECT_EQ(read_signed_out_at(scratch.path()), 0);
}

TEST(StampFiles, LinksAreNeitherFollowedNorWritten) {
  ScratchDir scratch;
  std::string dir = scratch / "vorel-signin-x";
  std::filesystem::create_directory(dir);
  chmod(dir.c_str(), 0700);
  std::string victim = scratch / "victim";
  // The target holds a valid number, so a read that followed the link would return 777 and not 0.
  // The directory is private, which leaves the link as the only reason to refuse.
  vtest::write_file(victim, "777\n");
  std::filesystem::create_symlink(victim, dir + "/signed-out-at");
  EXPECT_EQ(read_signed_out_at(dir), 0);
  renew_signed_out_at(dir);
  EXPECT_EQ(vtest::read_file(victim), "777\n");
}

// prepare is a plain function pointer, so the lambdas in the table must not capture anything.
struct UnsafeDir {
  const char* name;
  void (*prepare)(const std::string& dir);
};

class StampInUnsafeDir : public ::testing::TestWithParam<UnsafeDir> {};

TEST_P(StampInUnsafeDir, ReadsZeroAndWritesNothing) {
  ScratchDir scratch;
  std::string dir = scratch / "vorel-signin-x";
  std::filesystem::create_directory(dir);
  chmod(dir.c_str(), 0700);
  // Written while the directory is still acceptable. The number is valid, so the 0 below can only
  // come from what prepare does next.
  vtest::write_file(dir + "/signed-out-at", "5000\n");
  GetParam().prepare(dir);
  // GTEST_SKIP and ASSERT inside prepare return from that lambda only, so the test body has to
  // stop by itself.
  if (IsSkipped() || HasFatalFailure()) return;
  // In the symlink case the directory is reached through its link. The std::string makes this a
  // comparison of the text, not of two pointers.
  std::string seen_as = GetParam().name == std::string("symlink") ? dir + ".link" : dir;
  EXPECT_EQ(read_signed_out_at(seen_as), 0);
  renew_signed_out_at(seen_as);
  // Read through the real path, so a write that went through the link would show here too.
  EXPECT_EQ(vtest::read_file(dir + "/signed-out-at"), "5000\n");
}

INSTANTIATE_TEST_SUITE_P(Table, StampInUnsafeDir,
                         ::testing::Values(UnsafeDir{"owned_by_another_user",
                                                     [](const std::string& dir) {
                                                       if (geteuid() != 0) GTEST_SKIP() << "needs root";
                                                       ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
                                                     }},
                                           UnsafeDir{"writable_by_others",
                                                     [](const std::string& dir) { chmod(dir.c_str(), 0777); }},
                                           UnsafeDir{"symlink",
                                                     [](const std::string& dir) {
                                                       // The directory behind the link keeps its owner and
                                                       // its mode 0700; the link alone must be enough for
                                                       // the refusal.
                                                       std::filesystem::create_directory_symlink(dir, dir + ".link");
                                                     }}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
