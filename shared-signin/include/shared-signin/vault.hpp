// SigninVault: the context of one shared sign-in operation, and the record's
// life in the secret store. Built afresh by each caller and dropped with it.
#pragma once
#include <chrono>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "shared-signin/net.hpp"
#include "shared-signin/record.hpp"
#include "shared-signin/secret_store.hpp"
#include "shared-signin/signin_dir.hpp"

namespace shared_signin {

inline constexpr std::chrono::milliseconds kLockTimeout{3000};

struct SigninVault {
  std::string service;  // secret-store service name
  std::string account = "shared";
  SigninDir directory;  // the sign-in directory
  std::chrono::milliseconds lock_timeout = kLockTimeout;
  HttpClient client;
};

// What the calling program knows of the platform: the library holds none of
// it, so that every desktop program of the platform can link it.
struct SigninSettings {
  std::string service;       // secret-store service name (secret_store_names_for_domain)
  std::string web_origin;    // "https://" + the platform's app host, no trailing slash
  std::string trusted_cert;  // a PEM file trusted in place of the system store; empty in a shipped build
};

// The vault of one operation: the caller's names and a fresh web client for
// its origin, the account "shared" and the lock wait of 3 s.
SigninVault make_signin_vault(const SigninSettings& settings, SigninDir directory);

base::Result<SecretEntry> open_secret_entry(const SigninVault& vault);

// A valid record, nullopt (no entry, or a text that is no valid record), or
// the secret-store error. No lock, no web call. Safe on any thread.
base::Result<std::optional<SharedRecord>> read_shared_record(const SigninVault& vault);
base::Result<void> store_shared_record(const SigninVault& vault, std::string_view text);
// Deletes every item that the lookup could find; a missing entry counts as
// deleted.
base::Result<void> delete_shared_record(const SigninVault& vault);

}  // namespace shared_signin
