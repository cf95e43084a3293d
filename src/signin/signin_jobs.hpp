// The blocking jobs of the sign-in commands: secret-store, lock, file and web
// work of one call. They block the calling thread and run on the runtime's
// blocking pool; each builds its own vault and drops it (web client
// included) when it ends.
#pragma once
#include <functional>
#include <string>

#include "base/result.hpp"
#include "shared-signin/vault.hpp"

namespace vorel {

// Builds the vault of one operation for a sign-in directory. The shell uses
// the build's names and web client; tests point it elsewhere.
using VaultMaker = std::function<shared_signin::SigninVault(shared_signin::SigninDir directory)>;
VaultMaker build_vault_maker();

// Publish the page's access token: mint a ticket, redeem it, store the record.
// Gives true or an error code; logs one "mint: " line.
base::Result<bool> run_mint_job(const VaultMaker& make_vault, shared_signin::SigninDir directory, std::string access);
// Publish a one-time ticket: redeem it and store the record. Logs "adopt: ".
base::Result<bool> run_adopt_job(const VaultMaker& make_vault, shared_signin::SigninDir directory, std::string ticket);
// Sign out everywhere; true when a record was removed. Logs "forget: ".
base::Result<bool> run_forget_job(const VaultMaker& make_vault, shared_signin::SigninDir directory);

}  // namespace vorel
