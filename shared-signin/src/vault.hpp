// SigninVault: the context of one shared sign-in operation, and the record's
// life in the secret store. Built afresh by each caller and dropped with it.
#pragma once
#include <chrono>
#include <optional>
#include <string>

#include "framework/result.hpp"
#include "shared-signin/src/net.hpp"
#include "shared-signin/src/record.hpp"
#include "shared-signin/src/secret_store.hpp"

namespace shared_signin {

inline constexpr std::chrono::milliseconds kLockTimeout{3000};

struct SigninVault {
  std::string service;                       // secret-store service name
  std::string account = "shared";
  std::string directory;                     // the sign-in directory
  std::chrono::milliseconds lock_timeout = kLockTimeout;
  HttpClient client;
};

// The build's names and web client for the given sign-in directory.
SigninVault make_signin_vault(std::string directory);

fw::Result<SecretEntry> open_secret_entry(const SigninVault& vault);

// A valid record, nullopt (no entry, or a text that is no valid record), or
// the secret-store error. No lock, no web call. Safe on any thread.
fw::Result<std::optional<SharedRecord>> read_shared_record(const SigninVault& vault);
fw::Result<void> store_shared_record(const SigninVault& vault, std::string_view text);
// A missing entry counts as deleted.
fw::Result<void> delete_shared_record(const SigninVault& vault);

}  // namespace shared_signin
