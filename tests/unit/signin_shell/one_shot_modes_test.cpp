#include "src/signin/one_shot_modes.hpp"

#include <gtest/gtest.h>

#include "shell_signin_fixture.hpp"
#include "src/signin/signin_shell.hpp"

namespace {

using namespace shell_signin_test;

class OneShot : public PlatformFixture {
 protected:
  // The base SetUp replaces the script with an empty object, so the logout reply has to be set
  // after it.
  void SetUp() override {
    PlatformFixture::SetUp();
    standin_->script({{"/api/auth/logout", reply(500, "")}});
  }
};

TEST_F(OneShot, KeyringStateReportsTheRecord) {
  struct Case {
    std::optional<std::string> secret;
    const char* line;
  };
  // Beside the signed-in row, one row changes only the token, to five characters, and another only
  // the first field, from 1 to 2. Both count as signed out, as does text that is not JSON, and the
  // report stays ok.
  const Case cases[] = {
      {std::nullopt, "shared sign-in: signed out"},
      {shared_signin::shared_record_to_json({1, "u", kOldToken, 1}), "shared sign-in: signed in"},
      {shared_signin::shared_record_to_json({1, "u", "short", 1}), "shared sign-in: signed out"},
      {shared_signin::shared_record_to_json({2, "u", kOldToken, 1}), "shared sign-in: signed out"},
      {"not json", "shared sign-in: signed out"},
  };
  for (const auto& c : cases) {
    auto v = vault();
    // The rounds share one service, so a record left by the round before would decide this one. In
    // the first round nothing is stored, and deletion must succeed there too.
    ASSERT_TRUE(shared_signin::delete_shared_record(v));
    if (c.secret) {
      ASSERT_TRUE(shared_signin::store_shared_record(v, *c.secret));
    }
    auto report = vorel::signin_state_report(v);
    EXPECT_TRUE(report.ok);
    EXPECT_FALSE(report.to_stderr);
    EXPECT_EQ(report.line, c.line) << c.secret.value_or("(none)");
  }
  EXPECT_TRUE(standin_->requests().empty());
}

TEST_F(OneShot, StateWithAnUnusableStoreIsSignedOut) {
  auto v = broken_store_maker()(dir());
  auto report = vorel::signin_state_report(v);
  EXPECT_TRUE(report.ok);
  EXPECT_EQ(report.line, "shared sign-in: signed out");
}

TEST_F(OneShot, KeyringSignOutRemovesTheRecordAndRenewsTheStamp) {
  auto v = vault();
  ASSERT_TRUE(shared_signin::store_shared_record(v, shared_signin::shared_record_to_json({1, "u", kOldToken, 1})));
  auto first = vorel::signout_report(v);
  EXPECT_TRUE(first.ok);
  EXPECT_FALSE(first.to_stderr);
  EXPECT_EQ(first.line, "shared sign-in: signed out (record removed)");
  EXPECT_EQ(request_paths(), std::vector<std::string>{"/api/auth/logout"});

  // With the first stamp gone, the file found below can only come from the second sign-out, which
  // had no record to remove.
  std::filesystem::remove(stamp_file());
  auto second = vorel::signout_report(v);
  EXPECT_TRUE(second.ok);
  EXPECT_EQ(second.line, "shared sign-in: signed out (no record)");
  EXPECT_TRUE(std::filesystem::exists(stamp_file()));
}

// Two programs that tag "application" differently leave two items; after a
// sign-out the state must read signed out.
TEST_F(OneShot, KeyringSignOutLeavesNoItemBehind) {
  auto v = vault();
  std::string text = shared_signin::shared_record_to_json({1, "u", kOldToken, 1});
  for (const char* tag : {"program-a", "program-b"}) {
    // The single quotes carry the JSON's double quotes through the shell, and printf %s adds no
    // newline to the secret.
    std::string command = "printf %s '" + text + "' | secret-tool store --label=" + tag + " service " + v.service +
                          " username shared target default application " + tag;
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  ASSERT_EQ(vorel::signin_state_report(v).line, "shared sign-in: signed in");
  EXPECT_EQ(vorel::signout_report(v).line, "shared sign-in: signed out (record removed)");
  EXPECT_EQ(vorel::signin_state_report(v).line, "shared sign-in: signed out");
  EXPECT_TRUE(signin_test::items_of_service(v.service).empty());
}

TEST_F(OneShot, SignOutFailures) {
  auto broken = broken_store_maker()(dir());
  auto no_vault = vorel::signout_report(broken);
  EXPECT_FALSE(no_vault.ok);
  EXPECT_TRUE(no_vault.to_stderr);
  EXPECT_EQ(no_vault.line, "shared sign-in: sign-out failed (no-vault)");

  // The same unusable store now gives busy in place of no-vault, which shows that the lock is
  // tried before the store.
  hold_lock();
  auto busy = vorel::signout_report(broken);
  EXPECT_FALSE(busy.ok);
  EXPECT_TRUE(busy.to_stderr);
  EXPECT_EQ(busy.line, "shared sign-in: sign-out failed (busy)");
}

// The mode itself, with the build's vault and its 3 s lock wait.
TEST_F(OneShot, SignOutModePrintsItsFailureOnStandardError) {
  env_.set("VOREL_SHARED_SIGNIN", "0");  // not consulted
  // The mode takes no vault argument; the held lock stops it before the store, so this case does
  // without the private keyring.
  hold_lock();
  StreamCapture out(1);
  StreamCapture err(2);
  EXPECT_FALSE(vorel::run_signout_mode());
  EXPECT_EQ(err.text(), "shared sign-in: sign-out failed (busy)\n");
  EXPECT_EQ(out.text(), "");
}

TEST_F(OneShot, KeyringStateModePrintsOnStandardOutput) {
  env_.set("VOREL_SHARED_SIGNIN", "0");
  StreamCapture err(2);
  StreamCapture out(1);
  EXPECT_TRUE(vorel::run_signin_state_mode());
  EXPECT_EQ(out.text(), "shared sign-in: signed out\n");
  EXPECT_EQ(err.text(), "");
}

}  // namespace
