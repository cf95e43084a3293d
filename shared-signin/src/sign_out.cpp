#include "shared-signin/sign_out.hpp"

#include "shared-signin/device_lock.hpp"
#include "shared-signin/signout_stamp.hpp"

namespace shared_signin {

SigninResult<bool> sign_out_everywhere(SigninVault& vault) {
  auto lock = acquire_device_lock(vault.directory, vault.lock_timeout);
  if (!lock) return std::unexpected(SigninError::busy());

  auto result = [&]() -> SigninResult<bool> {
    auto record = read_shared_record(vault);
    if (!record) return std::unexpected(SigninError::no_vault());
    bool present = record->has_value();
    if (present) {
      // The outcome of the logout does not matter; its body is never read.
      nlohmann::json body = {{"everywhere", true}, {"refreshToken", (*record)->refresh_token}};
      (void)post_json(vault.client, "/api/auth/logout", body);
    }
    if (!delete_shared_record(vault)) return std::unexpected(SigninError::no_vault());
    renew_signed_out_at(vault.directory);
    return present;
  }();

  release_device_lock(*lock);
  return result;
}

}  // namespace shared_signin
