/*
 * Trades the stored refresh token for new tokens, stores the renewed record, mints a ticket with
 * the new access token and builds the address to open first. The first step that fails ends the
 * chain with its HandoffOutcome. run_startup_handoff puts the device lock around these steps and
 * answers a failure with the plain start address, so start-up goes on without the shared session.
 */
#include "src/signin/startup_handoff.hpp"

#include <expected>

#include "shared-signin/device_lock.hpp"
#include "shared-signin/handoff_url.hpp"
#include "shared-signin/signin_dir.hpp"
#include "shared-signin/signout_stamp.hpp"
#include "shared-signin/tickets.hpp"
#include "src/signin/signin_shell.hpp"
#include "src/signin/signin_vault.hpp"

namespace vorel {

using shared_signin::NetFailure;

std::string_view handoff_outcome_word(HandoffOutcome outcome) {
  switch (outcome) {
    case HandoffOutcome::NoRecord: return "no-record";
    case HandoffOutcome::Refused: return "refused";
    case HandoffOutcome::Offline: return "offline";
    case HandoffOutcome::Busy: return "busy";
    case HandoffOutcome::NoVault: return "no-vault";
  }
  // Reached only by a value outside the enum. The switch has no default, which lets a compiler
  // warn when a new outcome is not handled.
  return "offline";
}

namespace {

struct Renewed {
  std::string access_token;
  std::string refresh_token;
};

// The token refresh call: the new access and refresh tokens, or an outcome.
std::expected<Renewed, HandoffOutcome> refresh_tokens(shared_signin::SigninVault& vault,
                                                      const std::string& refresh_token) {
  auto reply = shared_signin::post_json(vault.client, "/api/auth/refresh", {{"refreshToken", refresh_token}});
  if (!reply) return std::unexpected(HandoffOutcome::Offline);
  auto body = shared_signin::read_json_reply(std::move(*reply));
  if (!body) {
    // Only a refusal deletes the shared record. Other failures leave it in place, so a start
    // without a connection does not sign the user out.
    if (body.error() == NetFailure::Refused) {
      (void)shared_signin::delete_shared_record(vault);
      return std::unexpected(HandoffOutcome::Refused);
    }
    return std::unexpected(HandoffOutcome::Offline);
  }
  if (!body->is_object()) return std::unexpected(HandoffOutcome::Offline);
  auto token = body->find("token");
  auto renewed = body->find("refreshToken");
  // Each end() test stands before the use of its iterator. A reply that lacks either string counts
  // as offline, and the record stays.
  if (token == body->end() || !token->is_string() || renewed == body->end() || !renewed->is_string())
    return std::unexpected(HandoffOutcome::Offline);
  return Renewed{token->get<std::string>(), renewed->get<std::string>()};
}

// Steps under the device lock: gives the hand-off address or an outcome.
std::expected<std::string, HandoffOutcome> locked_handoff(shared_signin::SigninVault& vault,
                                                          const std::string& start_address) {
  auto stored = shared_signin::read_shared_record(vault);
  // A failed read and an empty store are told apart here: no result is NoVault, a result without a
  // record is NoRecord.
  if (!stored) return std::unexpected(HandoffOutcome::NoVault);
  if (!*stored) return std::unexpected(HandoffOutcome::NoRecord);
  // Refers into stored, which lives to the end of the function; writing the new record to the
  // secret store does not change it.
  const shared_signin::SharedRecord& record = **stored;

  auto renewed = refresh_tokens(vault, record.refresh_token);
  if (!renewed) return std::unexpected(renewed.error());

  // The new refresh token is stored before the mint, so a mint that fails for lack of a connection
  // leaves the renewed record for the next start.
  auto fresh = shared_signin::new_shared_record(record.user_id, renewed->refresh_token);
  if (!fresh) return std::unexpected(HandoffOutcome::NoVault);
  if (!shared_signin::store_shared_record(vault, shared_signin::shared_record_to_json(*fresh)))
    return std::unexpected(HandoffOutcome::NoVault);

  auto ticket = shared_signin::mint_ticket(vault.client, renewed->access_token);
  if (!ticket) {
    if (ticket.error() == NetFailure::Refused) {
      (void)shared_signin::delete_shared_record(vault);
      return std::unexpected(HandoffOutcome::Refused);
    }
    return std::unexpected(HandoffOutcome::Offline);
  }
  return shared_signin::session_handoff_url(*ticket, shared_signin::normalize_next_path(start_address),
                                            vault.client.origin());
}

}  // namespace

HandoffResult run_startup_handoff(shared_signin::SigninVault& vault, const std::string& start_address) {
  // Before the lock: a sign-out made before this start counts as seen.
  last_seen_signed_out_at.exchange(shared_signin::read_signed_out_at(vault.directory));

  // Busy stands unless the lock is taken; then locked_handoff replaces it with an address or its
  // own outcome.
  std::expected<std::string, HandoffOutcome> address = std::unexpected(HandoffOutcome::Busy);
  if (auto lock = shared_signin::acquire_device_lock(vault.directory, vault.lock_timeout)) {
    address = locked_handoff(vault, start_address);
    shared_signin::release_device_lock(*lock);
  }

  if (address) {
    signin_log("start: shared session \u2192 ticket hand-off");
    return {std::move(*address), std::nullopt};
  }
  // A lock that was not obtained, for example, logs "start: own sign-in (busy)".
  signin_log("start: own sign-in (" + std::string(handoff_outcome_word(address.error())) + ")");
  return {start_address, address.error()};
}

std::string startup_signin_handoff(const std::string& start_address) {
  if (!shared_signin_enabled()) {
    signin_log("start: off");
    return start_address;
  }
  // Declared outside the block because it has to outlive the vault.
  HandoffResult result;
  {
    // Dropped, web client included, before the main window is created.
    auto vault = make_shell_vault(shared_signin::signin_dir());
    result = run_startup_handoff(vault, start_address);
  }
  // A member of a local variable is not moved implicitly on return, hence the explicit move.
  return std::move(result.first_address);
}

}  // namespace vorel
