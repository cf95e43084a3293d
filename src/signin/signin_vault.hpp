// The shell's vault: the shared sign-in library holds no build settings, so
// the shell hands it this build's service name, web origin and trust.
#pragma once
#include "shared-signin/secret_store.hpp"
#include "shared-signin/vault.hpp"

namespace vorel {

// The service name from the build's domain, and the account "shared".
shared_signin::SecretStoreNames secret_store_names();

// This build's settings for the library.
shared_signin::SigninSettings signin_settings();

// The vault of one operation for the given sign-in directory.
shared_signin::SigninVault make_shell_vault(shared_signin::SigninDir directory);

}  // namespace vorel
