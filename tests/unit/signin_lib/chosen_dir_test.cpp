// A sign-in directory that the user named with VOREL_SIGNIN_DIR is used as it
// is: the checks that guard the computed directory in the shared temporary
// folder do not apply to it, so the lock and the stamp work through a link.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "scratch.hpp"
#include "shared-signin/device_lock.hpp"
#include "shared-signin/signin_dir.hpp"
#include "shared-signin/signout_stamp.hpp"

using namespace shared_signin;
using namespace std::chrono_literals;
using vtest::ScratchDir;

namespace {

struct ChosenCase {
  const char* name;
  // Prepares the path that VOREL_SIGNIN_DIR names; gives where files land
  // (empty: the case cannot run here).
  std::string (*prepare)(const std::string& named);
};

class ChosenDir : public ::testing::TestWithParam<ChosenCase> {};

TEST_P(ChosenDir, LockAndStampWorkThereButNotInAComputedOne) {
  ScratchDir scratch;
  std::string named = scratch / "chosen";
  std::string real = GetParam().prepare(named);
  if (real.empty()) GTEST_SKIP() << "needs root to hand the directory to another user";
  vtest::EnvGuard env;
  env.set("VOREL_SIGNIN_DIR", named);
  SigninDir dir = signin_dir();
  ASSERT_TRUE(dir.chosen);

  auto lock = acquire_device_lock(dir, 0ms);
  ASSERT_TRUE(lock) << lock.error().text;
  EXPECT_TRUE(std::filesystem::exists(real + "/device.lock"));
  release_device_lock(*lock);
  EXPECT_FALSE(std::filesystem::exists(real + "/device.lock"));

  renew_signed_out_at(dir);
  std::int64_t stamp = read_signed_out_at(dir);
  EXPECT_GT(stamp, 0);
  EXPECT_EQ(vtest::read_file(real + "/signed-out-at"), std::to_string(stamp) + "\n");

  // The same path, computed rather than named, stays refused.
  SigninDir computed(named);
  EXPECT_FALSE(acquire_device_lock(computed, 0ms));
  EXPECT_EQ(read_signed_out_at(computed), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, ChosenDir,
                         ::testing::Values(ChosenCase{"link_to_a_directory",
                                                      [](const std::string& named) {
                                                        std::string real = named + ".real";
                                                        std::filesystem::create_directory(real);
                                                        std::filesystem::create_directory_symlink(real, named);
                                                        return real;
                                                      }},
                                           ChosenCase{"owned_by_another_user",
                                                      [](const std::string& named) {
                                                        if (geteuid() != 0) return std::string();  // needs root
                                                        std::filesystem::create_directory(named);
                                                        EXPECT_EQ(chown(named.c_str(), 65534, 65534), 0);
                                                        return named;
                                                      }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChosenDir, MissingOneIsCreatedAndMadePrivateByTheLock) {
  ScratchDir scratch;
  SigninDir dir(scratch / "a/b/chosen", true);
  auto lock = acquire_device_lock(dir, 0ms);
  ASSERT_TRUE(lock) << lock.error().text;
  struct stat st {};
  ASSERT_EQ(stat(dir.path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

}  // namespace
