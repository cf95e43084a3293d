// The shell's side of the shared sign-in: the sharing switch, the start-up
// hand-off, sign-out detection and the one-shot modes.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "framework/window.hpp"

namespace vorel {

// The sharing switch, read afresh from the environment at every use.
bool shared_signin_enabled();

// Start-up hand-off (setup hook, main thread; blocks the loop while it runs).
// Writes its own log line; returns the main window's first address.
std::string startup_signin_handoff(const std::string& start_address);

// The newest sign-out stamp this process has acted on or counted as seen.
extern std::atomic<std::int64_t> last_seen_signed_out_at;

// Sign-out detection: the focus check and the watcher thread body.
void check_signed_out_on_focus(const std::shared_ptr<fw::Window>& main_window, const std::string& start_address);
void signed_out_watch_thread(std::shared_ptr<fw::Window> main_window, std::string start_address);

// One-shot modes: print their line; true on success.
bool run_signin_state_mode();
bool run_signout_mode();

// The sign-in log: "[vorel-signin] " + line, to standard error.
void signin_log(std::string_view line);

}  // namespace vorel
