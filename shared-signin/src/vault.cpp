#include "shared-signin/vault.hpp"

namespace shared_signin {

SigninVault make_signin_vault(const SigninSettings& settings, SigninDir directory) {
  return SigninVault{settings.service, "shared", std::move(directory), kLockTimeout,
                     signin_http_client(settings.web_origin, settings.trusted_cert)};
}

base::Result<SecretEntry> open_secret_entry(const SigninVault& vault) {
  return make_secret_entry(vault.service, vault.account);
}

base::Result<std::optional<SharedRecord>> read_shared_record(const SigninVault& vault) {
  auto entry = open_secret_entry(vault);
  if (!entry) return std::unexpected(entry.error());
  auto secret = read_secret(*entry);
  if (!secret) return std::unexpected(secret.error());
  if (!*secret) return std::optional<SharedRecord>();
  // A stored text that is no valid record reads as none and is left alone.
  return parse_shared_record(**secret);
}

base::Result<void> store_shared_record(const SigninVault& vault, std::string_view text) {
  auto entry = open_secret_entry(vault);
  if (!entry) return std::unexpected(entry.error());
  return store_secret(*entry, text);
}

base::Result<void> delete_shared_record(const SigninVault& vault) {
  auto entry = open_secret_entry(vault);
  if (!entry) return std::unexpected(entry.error());
  return delete_secret(*entry);
}

}  // namespace shared_signin
