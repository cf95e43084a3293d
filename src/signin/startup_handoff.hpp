// The start-up hand-off: renew the shared record, mint a ticket and open the
// main window at the platform's session hand-off address. Runs on the main
// thread inside the setup hook and blocks it for the lock wait and web calls.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "shared-signin/vault.hpp"

namespace vorel {

// Why no hand-off took place.
enum class HandoffOutcome { NoRecord, Refused, Offline, Busy, NoVault };
std::string_view handoff_outcome_word(HandoffOutcome outcome);

struct HandoffResult {
  std::string first_address;
  std::optional<HandoffOutcome> outcome;  // none: the hand-off address
};

// Steps after the sharing switch, with a vault built by the caller. Sets
// last_seen_signed_out_at from the stamp first and logs one "start: " line.
HandoffResult run_startup_handoff(shared_signin::SigninVault& vault, const std::string& start_address);

}  // namespace vorel
