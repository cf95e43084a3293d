/*
 * Commands hand their slow work to a job on the blocking pool and turn its result into the call's
 * answer. Mint and share go through publish_command, both forgets through forget_shared_record,
 * while signin_state reads the record directly on the calling thread. Sharing turned off is
 * answered with false, not with an error.
 */
#include "src/signin/signin_commands.hpp"

#include "shared-signin/signin_dir.hpp"
#include "shared-signin/signout_stamp.hpp"
#include "src/main/commands.hpp"
#include "src/main/own_page.hpp"
#include "src/signin/signin_shell.hpp"

namespace vorel {

namespace {

// A call without a window is refused like a foreign page; the null test has to come before the
// dereference.
bool own_page(const fw::Invoke& call) { return call.window && is_own_page(*call.window); }

// Runs a job on the blocking pool; a job that did not run to its end is "worker".
template <class Job>
base::Result<bool> await_job(fw::App& app, Job job) {
  // Two layers of failure: done tells whether the pool ran the job, and *done is the job's own
  // result, passed on with its error unchanged.
  auto done = app.runtime().blocking(std::move(job));
  if (!done) return base::fail("worker");
  return *done;
}

void answer(fw::Invoke& call, const base::Result<bool>& result) {
  if (result)
    call.resolve(*result);
  else
    call.reject(result.error());
}

// Mint and share differ only in their key and their job.
using PublishJob = base::Result<bool> (*)(const VaultMaker&, shared_signin::SigninDir, std::string);
void publish_command(fw::Invoke call, VaultMaker make_vault, std::string_view key, PublishJob job) {
  auto args = call.take<std::string>(key);
  if (!args) return call.reject(args.error());
  // A reference into args, so the text can be moved into the job instead of copied.
  auto& [value] = *args;
  if (!own_page(call)) return call.reject("no");
  if (!shared_signin_enabled()) return call.resolve(false);
  shared_signin::SigninDir directory = shared_signin::signin_dir();
  // The job owns everything it captures, as it runs on another thread. It moves the directory and
  // the text out of itself, hence mutable, and so is good for one run only.
  answer(call, await_job(*call.app,
                         [make_vault = std::move(make_vault), directory = std::move(directory), text = std::move(value),
                          job]() mutable { return job(make_vault, std::move(directory), std::move(text)); }));
}

}  // namespace

void signin_state(fw::Invoke call, const VaultMaker& make_vault) {
  if (!own_page(call)) return call.reject("no");
  bool signed_in = false;
  // With sharing off no vault is built and the answer is signed out.
  if (shared_signin_enabled()) {
    auto vault = make_vault(shared_signin::signin_dir());
    // A secret-store failure reads as signed out.
    auto record = shared_signin::read_shared_record(vault);
    signed_in = record && record->has_value();
  }
  call.resolve(fw::Json{{"signed_in", signed_in}});
}

void signin_mint(fw::Invoke call, VaultMaker make_vault) {
  publish_command(std::move(call), std::move(make_vault), "access", run_mint_job);
}

void signin_share(fw::Invoke call, VaultMaker make_vault) {
  publish_command(std::move(call), std::move(make_vault), "ticket", run_adopt_job);
}

base::Result<bool> forget_shared_record(fw::App& app, VaultMaker make_vault) {
  // The same false comes back from the job when there was no record, so callers cannot tell the
  // two cases apart.
  if (!shared_signin_enabled()) return false;
  shared_signin::SigninDir directory = shared_signin::signin_dir();
  return await_job(app, [make_vault = std::move(make_vault), directory = std::move(directory)]() mutable {
    return run_forget_job(make_vault, std::move(directory));
  });
}

void signin_forget(fw::Invoke call, VaultMaker make_vault) {
  answer(call, forget_shared_record(*call.app, std::move(make_vault)));
}

void signin_forget_here(fw::Invoke call, VaultMaker make_vault) {
  if (!own_page(call)) return call.reject("no");
  // The record goes first: if that fails, the call is rejected and the window keeps its cookies
  // and page. A result of false is no failure, so the window is reset then too.
  auto result = forget_shared_record(*call.app, std::move(make_vault));
  if (!result) return call.reject(result.error());

  // Mark the new stamp as seen so the detection does not reset a second time.
  last_seen_signed_out_at.exchange(shared_signin::read_signed_out_at(shared_signin::signin_dir()));
  signin_log("forget: this app clears its cookies now");
  (void)call.window->clear_browsing_data();
  // Without a panel address the window stays on its page. Failures of the clear and the load are
  // ignored, and the answer speaks only of the record.
  if (const auto& panel = panel_address()) (void)call.window->load_url(panel->href());
  call.resolve(*result);
}

// The registered handlers.
void vorel_signin_state(fw::Invoke call) { signin_state(std::move(call), build_vault_maker()); }
void vorel_signin_mint(fw::Invoke call) { signin_mint(std::move(call), build_vault_maker()); }
void vorel_signin_share(fw::Invoke call) { signin_share(std::move(call), build_vault_maker()); }
void vorel_signin_forget(fw::Invoke call) { signin_forget(std::move(call), build_vault_maker()); }
void vorel_signin_forget_here(fw::Invoke call) { signin_forget_here(std::move(call), build_vault_maker()); }

}  // namespace vorel
