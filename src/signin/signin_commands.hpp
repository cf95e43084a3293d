// The five sign-in commands, with the vault maker as a parameter (the
// registered handlers pass the build's). signin_state runs on the main
// thread; the others run as runtime tasks and put their secret-store, file
// and web work into one blocking job.
#pragma once
#include "framework/app.hpp"
#include "framework/invoke.hpp"
#include "src/signin/signin_jobs.hpp"

namespace vorel {

void signin_state(fw::Invoke call, const VaultMaker& make_vault);
void signin_mint(fw::Invoke call, VaultMaker make_vault);
void signin_share(fw::Invoke call, VaultMaker make_vault);
void signin_forget(fw::Invoke call, VaultMaker make_vault);
void signin_forget_here(fw::Invoke call, VaultMaker make_vault);

// The shared part of both forgets: false when sharing is off, "worker" when
// the job did not run to its end. Call from a task.
base::Result<bool> forget_shared_record(fw::App& app, VaultMaker make_vault);

}  // namespace vorel
