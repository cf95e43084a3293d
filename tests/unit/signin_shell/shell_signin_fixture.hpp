// Shared pieces of the shell sign-in tests: a private sign-in directory, a
// vault maker pointed at the stand-in, a held device lock and captured
// standard streams.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "keyring.hpp"
#include "scratch.hpp"
#include "shared-signin/record.hpp"
#include "shared-signin/vault.hpp"
#include "src/signin/signin_jobs.hpp"
#include "standin.hpp"

namespace shell_signin_test {

inline const std::string kOldToken = "old-refresh-token-0123456789";
inline const std::string kNewToken = "new-refresh-token-abcdefghij";
inline const std::string kTicket = "ticket-0123456789abcdef";

// Redirects a standard stream (1 or 2) into a file until text() is called.
class StreamCapture {
 public:
  explicit StreamCapture(int fd) : fd_(fd) {
    std::fflush(nullptr);
    saved_ = dup(fd_);
    std::FILE* f = std::fopen(file_.c_str(), "w");
    std::fclose(f);
    int out = ::open(file_.c_str(), O_WRONLY | O_TRUNC);
    dup2(out, fd_);
    close(out);
  }
  ~StreamCapture() { restore(); }
  std::string text() {
    restore();
    return vtest::read_file(file_);
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(nullptr);
    dup2(saved_, fd_);
    close(saved_);
    saved_ = -1;
  }
  int fd_;
  int saved_ = -1;
  vtest::ScratchDir dir_;
  std::string file_ = dir_ / "stream";
};

// A sign-in directory of its own (VOREL_SIGNIN_DIR) with sharing on and no
// proxies.
class SigninDirFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "VOREL_SHARED_SIGNIN"})
      env_.set(v, std::nullopt);
    env_.set("VOREL_SIGNIN_DIR", dir());
  }
  std::string dir() const { return scratch_ / "vorel-signin-t"; }
  std::string stamp_file() const { return dir() + "/signed-out-at"; }
  void write_stamp(const std::string& text) {
    std::filesystem::create_directories(dir());
    vtest::write_file(stamp_file(), text);
  }
  // A fresh lock file of another holder.
  void hold_lock() {
    std::filesystem::create_directories(dir());
    vtest::write_file(dir() + "/device.lock", "1\n");
  }
  bool lock_file_exists() const { return std::filesystem::exists(dir() + "/device.lock"); }

  vtest::ScratchDir scratch_;
  vtest::EnvGuard env_;
};

// Adds the platform stand-in and a secret-store service of each case's own.
class PlatformFixture : public SigninDirFixture {
 protected:
  static void SetUpTestSuite() { standin_ = new signin_test::Standin(); }
  static void TearDownTestSuite() {
    delete standin_;
    standin_ = nullptr;
  }
  // Cases named Keyring* need the private keyring of with-keyring.sh.
  void SetUp() override {
    if (std::string_view(::testing::UnitTest::GetInstance()->current_test_info()->name()).starts_with("Keyring"))
      REQUIRE_PRIVATE_KEYRING();
    SigninDirFixture::SetUp();
    standin_->forget_requests();
    standin_->script(nlohmann::json::object());
  }

  // Vaults of this case: its own service, the stand-in, a short lock wait.
  vorel::VaultMaker maker() { return maker_for(service_); }
  // An empty service name: every secret-store operation fails.
  vorel::VaultMaker broken_store_maker() { return maker_for(""); }
  vorel::VaultMaker maker_for(std::string service) {
    std::string origin = standin_->origin(), cert = standin_->cert_path();
    return [service, origin, cert](shared_signin::SigninDir directory) {
      return shared_signin::SigninVault{service, "shared", std::move(directory), std::chrono::milliseconds(300),
                                        shared_signin::HttpClient(origin, cert)};
    };
  }
  shared_signin::SigninVault vault() { return maker()(dir()); }
  std::vector<std::string> request_paths() const {
    std::vector<std::string> out;
    for (const auto& r : standin_->requests()) out.push_back(r.path);
    return out;
  }
  static nlohmann::json reply(int status, const std::string& body) { return {{"status", status}, {"body", body}}; }

  static signin_test::Standin* standin_;
  std::string service_ = signin_test::fresh_service("shell");
};

inline signin_test::Standin* PlatformFixture::standin_ = nullptr;

}  // namespace shell_signin_test
