// Sign out everywhere: tell the platform, delete the shared record and renew
// the sign-out stamp, all under the device lock. Blocks the calling thread.
#pragma once
#include "shared-signin/signin_error.hpp"
#include "shared-signin/vault.hpp"

namespace shared_signin {

// True when a valid record was present; fails only with Busy or NoVault.
SigninResult<bool> sign_out_everywhere(SigninVault& vault);

}  // namespace shared_signin
