// The one-shot modes --vorel-signin-state and --vorel-signout: one line
// without the log prefix, and whether the mode succeeded. Main thread, before
// any window; they block for the secret store, the lock and the logout call.
#pragma once
#include <string>

#include "shared-signin/vault.hpp"

namespace vorel {

struct OneShotReport {
  bool ok = true;
  bool to_stderr = false;
  std::string line;  // without its line feed
};

OneShotReport signin_state_report(const shared_signin::SigninVault& vault);
OneShotReport signout_report(shared_signin::SigninVault& vault);

}  // namespace vorel
