/*
 * Each mode builds a vault, turns the library's result into a report and prints that report as one
 * line. The two report functions take the vault as a parameter and print nothing themselves.
 */
#include "src/signin/one_shot_modes.hpp"

#include <cstdio>

#include "shared-signin/sign_out.hpp"
#include "shared-signin/signin_dir.hpp"
#include "src/signin/signin_shell.hpp"
#include "src/signin/signin_vault.hpp"

namespace vorel {

OneShotReport signin_state_report(const shared_signin::SigninVault& vault) {
  // A secret-store failure reads as signed out.
  auto record = shared_signin::read_shared_record(vault);
  // Two levels: the read worked, and it found a record. Being signed out is a valid answer, so ok
  // stays true either way.
  bool signed_in = record && record->has_value();
  return {true, false, signed_in ? "shared sign-in: signed in" : "shared sign-in: signed out"};
}

OneShotReport signout_report(shared_signin::SigninVault& vault) {
  // A good result of false means there was no record to remove, which is still success.
  auto result = shared_signin::sign_out_everywhere(vault);
  if (!result) return {false, true, "shared sign-in: sign-out failed (" + result.error().text() + ")"};
  return {true, false,
          *result ? "shared sign-in: signed out (record removed)" : "shared sign-in: signed out (no record)"};
}

namespace {

bool print(const OneShotReport& report) {
  std::FILE* stream = report.to_stderr ? stderr : stdout;
  std::fputs((report.line + "\n").c_str(), stream);
  std::fflush(stream);
  return report.ok;
}

}  // namespace

bool run_signin_state_mode() {
  OneShotReport report;
  {
    auto vault = make_shell_vault(shared_signin::signin_dir());
    report = signin_state_report(vault);
  }
  return print(report);
}

bool run_signout_mode() {
  OneShotReport report;
  {
    // The block destroys the vault before the line is printed.
    auto vault = make_shell_vault(shared_signin::signin_dir());
    report = signout_report(vault);
  }
  return print(report);
}

}  // namespace vorel
