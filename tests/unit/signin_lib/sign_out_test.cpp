/*
 * Runs sign_out_everywhere and checks the four things it touches: the keyring item, the request to
 * the platform, the signed-out-at stamp and the device lock. A true result means that a record was
 * found, false that there was none, and an error means busy or no vault. The fixture joins the
 * private keyring with one local server that is kept for the whole suite and reset before each
 * test. The SignOut tests need neither of them, since they stop at the lock, which comes before
 * the store.
 */
#include "shared-signin/sign_out.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "keyring.hpp"
#include "scratch.hpp"
#include "shared-signin/device_lock.hpp"
#include "shared-signin/signout_stamp.hpp"
#include "standin.hpp"

using namespace shared_signin;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

const std::string kToken = "abcdefghijklmnop-0123";

class KeyringSignOut : public ::testing::Test {
 protected:
  // The server starts only when the private keyring is there; otherwise standin_ stays null, and
  // deleting null in the teardown does nothing.
  static void SetUpTestSuite() {
    if (signin_test::private_keyring()) standin_ = new signin_test::Standin();
  }
  static void TearDownTestSuite() {
    delete standin_;
    standin_ = nullptr;
  }
  void SetUp() override {
    // This has to come before the first use of standin_, which is null without the private
    // keyring.
    REQUIRE_PRIVATE_KEYRING();
    // A proxy from the caller's environment could catch the requests meant for the local server.
    // Each test has its own fixture object, so env_ puts the old values back after every test.
    for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      env_.set(v, std::nullopt);
    // The server outlives the single test, so requests of an earlier one would otherwise be
    // counted here.
    standin_->forget_requests();
    standin_->script({{"/api/auth/logout", {{"status", 200}, {"body", "{}"}}}});
  }

  // An empty origin means the local server. Every call takes a fresh service name but the same
  // directory, so two vaults of one test share lock and stamp but not the keyring entry.
  SigninVault vault(std::string origin = {}) {
    if (origin.empty()) origin = standin_->origin();
    return SigninVault{signin_test::fresh_service("signout"), "shared", dir_ / "vorel-signin-t", 300ms,
                       HttpClient(origin, standin_->cert_path())};
  }
  std::string stamp_file() const { return dir_ / "vorel-signin-t/signed-out-at"; }

  static signin_test::Standin* standin_;
  vtest::ScratchDir dir_;
  vtest::EnvGuard env_;
};

signin_test::Standin* KeyringSignOut::standin_ = nullptr;

// Having no record is not an error: the result is false and nothing is sent, yet the stamp is
// still renewed. The lock file must be gone again afterwards.
TEST_F(KeyringSignOut, WithoutRecordSendsNothingAndRenewsTheStamp) {
  auto v = vault();
  std::int64_t before = now_millis();
  auto result = sign_out_everywhere(v);
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_FALSE(*result);
  EXPECT_TRUE(standin_->requests().empty());
  EXPECT_GE(read_signed_out_at(v.directory), before);
  EXPECT_FALSE(std::filesystem::exists(v.directory.path + "/device.lock"));
}

TEST_F(KeyringSignOut, WithRecordTellsThePlatformAndDeletes) {
  auto v = vault();
  ASSERT_TRUE(store_shared_record(v, shared_record_to_json({1, "u1", kToken, 3})));
  auto result = sign_out_everywhere(v);
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_TRUE(*result);
  auto seen = standin_->requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, "/api/auth/logout");
  // The body is compared as text, so the order of the keys and the spacing count too. The token
  // travels in the body, and no Authorization header goes with it.
  EXPECT_EQ(seen[0].body, "{\"everywhere\":true,\"refreshToken\":\"" + kToken + "\"}");
  EXPECT_EQ(seen[0].header("Authorization"), std::nullopt);
  EXPECT_TRUE(signin_test::items_of_service(v.service).empty());
  EXPECT_GT(read_signed_out_at(v.directory), 0);
}

// A refusal, a server error and a 200 whose body is not JSON all end the same way: the result is
// true and the record is deleted. Signing out on this device must not depend on what the platform
// answers.
TEST_F(KeyringSignOut, PlatformAnswerDoesNotMatter) {
  for (json reply : {json{{"status", 401}, {"body", ""}}, json{{"status", 500}, {"body", ""}},
                     json{{"status", 200}, {"body", "<html>"}}}) {
    standin_->script({{"/api/auth/logout", reply}});
    auto v = vault();
    ASSERT_TRUE(store_shared_record(v, shared_record_to_json({1, "u1", kToken, 3})));
    auto result = sign_out_everywhere(v);
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_TRUE(*result);
    EXPECT_TRUE(signin_test::items_of_service(v.service).empty());
  }
}

TEST_F(KeyringSignOut, WithRecordAndNoNetworkStillSignsOut) {
  // Nothing listens on this port, so the request fails without any answer. The record must go and
  // the stamp must be written all the same.
  auto v = vault("https://127.0.0.1:" + std::to_string(signin_test::closed_port()));
  ASSERT_TRUE(store_shared_record(v, shared_record_to_json({1, "u1", kToken, 3})));
  auto result = sign_out_everywhere(v);
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_TRUE(*result);
  EXPECT_TRUE(signin_test::items_of_service(v.service).empty());
  EXPECT_GT(read_signed_out_at(v.directory), 0);
}

// The token "short" keeps this text from counting as a record, so there is nothing to send and the
// result is false. The item is still removed, unlike after a plain read, which leaves such text in
// place.
TEST_F(KeyringSignOut, StoredTextThatIsNoRecordIsRemovedWithoutRequest) {
  auto v = vault();
  ASSERT_TRUE(store_shared_record(v, "{\"v\":1,\"user_id\":\"u\",\"refresh_token\":\"short\"}"));
  auto result = sign_out_everywhere(v);
  ASSERT_TRUE(result);
  EXPECT_FALSE(*result);
  EXPECT_TRUE(standin_->requests().empty());
  EXPECT_TRUE(signin_test::items_of_service(v.service).empty());
}

TEST_F(KeyringSignOut, HeldLockEndsBusyAndChangesNothing) {
  auto v = vault();
  ASSERT_TRUE(store_shared_record(v, shared_record_to_json({1, "u1", kToken, 3})));
  // The lock stays held until other goes out of scope at the end of the test, so
  // sign_out_everywhere uses up its 300 ms and gives up.
  auto other = acquire_device_lock(v.directory, 0ms);
  ASSERT_TRUE(other);
  auto result = sign_out_everywhere(v);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), SigninError::busy());
  EXPECT_EQ(signin_test::items_of_service(v.service).size(), 1u);
  EXPECT_EQ(read_signed_out_at(v.directory), 0);
  EXPECT_TRUE(standin_->requests().empty());
  // The file belongs to the holder. An attempt that gave up must not remove it, or a third caller
  // could take the lock while it is still held.
  EXPECT_TRUE(std::filesystem::exists(v.directory.path + "/device.lock"));
}

TEST_F(KeyringSignOut, UnwritableStampStillSucceeds) {
  auto v = vault();
  ASSERT_TRUE(store_shared_record(v, shared_record_to_json({1, "u1", kToken, 3})));
  std::filesystem::create_directories(stamp_file());  // a directory where the stamp belongs
  // create_directories also made the vault directory, with a mode that depends on the umask.
  // Setting 0700 leaves the blocked stamp as the only obstacle.
  chmod(v.directory.path.c_str(), 0700);
  auto result = sign_out_everywhere(v);
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_TRUE(*result);
  EXPECT_TRUE(signin_test::items_of_service(v.service).empty());
  EXPECT_EQ(read_signed_out_at(v.directory), 0);
}

// Bare: the lock comes before the secret store. The wait of a vault as
// callers build it, seen from outside: a held lock answers "busy" no sooner
// than 3 s.
TEST(SignOut, HeldLockAnswersBusyAfterTheVaultsWait) {
  vtest::ScratchDir scratch;
  auto v = make_signin_vault({"s.desktop.signin", "https://127.0.0.1:1", ""}, scratch / "vorel-signin-x");
  auto other = acquire_device_lock(v.directory, 0ms);
  ASSERT_TRUE(other);
  // The steady clock does not jump when the system time is changed. Only a lower bound is checked,
  // so a slow machine cannot fail the test.
  auto start = std::chrono::steady_clock::now();
  auto result = sign_out_everywhere(v);
  auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "busy");
  EXPECT_GE(waited, 3000ms);
}

// Bare: the lock is refused before the secret store is reached.
TEST(SignOut, DirectoryOfAnotherUserIsBusy) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand the directory to another user";
  vtest::ScratchDir scratch;
  std::string dir = scratch / "vorel-signin-x";
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  // Root could still create files in this directory, so "busy" has to come from a check of the
  // owner and not from a failed write.
  ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
  SigninVault v{"s.desktop.signin", "shared", dir, 100ms, HttpClient("https://127.0.0.1:1", "")};
  auto result = sign_out_everywhere(v);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), SigninError::busy());
  EXPECT_FALSE(std::filesystem::exists(dir + "/signed-out-at"));
}

}  // namespace

// In the keyring_locked run: an unreadable store ends NoVault with the stamp untouched.
TEST(KeyringLocked, SignOutEndsNoVaultAndKeepsTheStamp) {
  REQUIRE_PRIVATE_KEYRING();
  vtest::ScratchDir scratch;
  SigninVault v{signin_test::fresh_service("lockedout"), "shared", scratch / "d", 100ms,
                HttpClient("https://127.0.0.1:1", "")};
  // Lock the default collection (it may be locked already by an earlier case).
  GError* error = nullptr;
  SecretService* svc = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  ASSERT_TRUE(svc);
  SecretCollection* coll = secret_collection_for_alias_sync(svc, "default", SECRET_COLLECTION_NONE, nullptr, &error);
  ASSERT_TRUE(coll);
  GList* objects = g_list_append(nullptr, coll);
  // The count is not checked, because a collection that is already locked may add nothing to it.
  secret_service_lock_sync(svc, objects, nullptr, nullptr, &error);
  g_list_free(objects);
  g_object_unref(coll);
  g_object_unref(svc);

  auto result = sign_out_everywhere(v);
  ASSERT_FALSE(result);
  // The lock was taken and given back, but without reading the store nobody can tell whether a
  // record is left. The sign-out therefore ends in an error, and the stamp does not claim
  // otherwise.
  EXPECT_EQ(result.error(), SigninError::no_vault());
  EXPECT_EQ(read_signed_out_at(v.directory), 0);
  EXPECT_FALSE(std::filesystem::exists(v.directory.path + "/device.lock"));
}
