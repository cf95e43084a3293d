/*
 * Each job builds a vault, does one operation with it, logs one line and reduces a SigninError to
 * its text. Mint and adopt share publish_record, which keeps the device lock from before the first
 * web call until the record is stored. Forget leaves its whole work to sign_out_everywhere and
 * takes no lock here.
 */
#include "src/signin/signin_jobs.hpp"

#include <optional>

#include "shared-signin/device_lock.hpp"
#include "shared-signin/sign_out.hpp"
#include "shared-signin/tickets.hpp"
#include "src/signin/signin_shell.hpp"
#include "src/signin/signin_vault.hpp"
#include "text/text.hpp"

namespace vorel {

using shared_signin::SigninError;
using shared_signin::SigninResult;
using shared_signin::SigninVault;

VaultMaker build_vault_maker() {
  return [](shared_signin::SigninDir directory) { return make_shell_vault(std::move(directory)); };
}

namespace {

// Redeems the ticket and stores the record, under the device lock. ticket is
// empty for mint, which first trades the access token for one.
SigninResult<bool> publish_record(SigninVault& vault, std::optional<std::string_view> access, std::string_view ticket) {
  // Failure to get the lock is reported as busy before a ticket is minted or redeemed, so a ticket
  // given by the caller is still unspent.
  auto lock = shared_signin::acquire_device_lock(vault.directory, vault.lock_timeout);
  if (!lock) return std::unexpected(SigninError::busy());

  // The steps sit in a lambda so that each early return still reaches the release of the lock
  // below.
  auto result = [&]() -> SigninResult<bool> {
    // Declared outside the if because ticket is only a view: it points into this string until the
    // redemption is done.
    std::string minted;
    if (access) {
      auto got = shared_signin::mint_ticket(vault.client, *access);
      if (!got) return std::unexpected(SigninError::from(got.error()));
      minted = std::move(*got);
      ticket = minted;
    }
    auto redeemed = shared_signin::redeem_ticket(vault.client, ticket);
    if (!redeemed) return std::unexpected(SigninError::from(redeemed.error()));
    // The redemption's access token is not needed here.
    auto record = shared_signin::new_shared_record(redeemed->user_id, redeemed->refresh_token);
    // By now the ticket has been redeemed. A record that cannot be built and one that cannot be
    // stored give the same error.
    if (!record) return std::unexpected(SigninError::no_vault());
    if (!shared_signin::store_shared_record(vault, shared_signin::shared_record_to_json(*record)))
      return std::unexpected(SigninError::no_vault());
    return true;
  }();

  shared_signin::release_device_lock(*lock);
  return result;
}

// Both outcomes share the tag, so a mint logs either "mint: shared record written" or "mint: " and
// the error text, which is also the text the caller gets.
base::Result<bool> logged(std::string_view tag, std::string_view success, const SigninResult<bool>& result) {
  if (result) {
    signin_log(std::string(tag) + std::string(success));
    return *result;
  }
  std::string text = result.error().text();
  signin_log(std::string(tag) + text);
  return base::fail(std::move(text));
}

}  // namespace

base::Result<bool> run_mint_job(const VaultMaker& make_vault, shared_signin::SigninDir directory, std::string access) {
  SigninVault vault = make_vault(std::move(directory));
  // An empty or all-blank token is refused before the lock and any web call. The trimmed text
  // serves only this test; the token itself is passed on as given.
  SigninResult<bool> result = text::trim(access).empty()
                                  ? SigninResult<bool>(std::unexpected(SigninError::with_message("bad-token")))
                                  : publish_record(vault, access, {});
  return logged("mint: ", "shared record written", result);
}

base::Result<bool> run_adopt_job(const VaultMaker& make_vault, shared_signin::SigninDir directory, std::string ticket) {
  SigninVault vault = make_vault(std::move(directory));
  // The nullopt makes publish_record skip the mint step and redeem this ticket directly.
  SigninResult<bool> result = text::trim(ticket).empty()
                                  ? SigninResult<bool>(std::unexpected(SigninError::with_message("bad-ticket")))
                                  : publish_record(vault, std::nullopt, ticket);
  return logged("adopt: ", "shared record written", result);
}

base::Result<bool> run_forget_job(const VaultMaker& make_vault, shared_signin::SigninDir directory) {
  SigninVault vault = make_vault(std::move(directory));
  auto result = shared_signin::sign_out_everywhere(vault);
  if (result) {
    signin_log(*result ? "forget: record removed" : "forget: no record");
    return *result;
  }
  std::string text = result.error().text();
  signin_log("forget: " + text);
  return base::fail(std::move(text));
}

}  // namespace vorel
