// Sign-out detection: when the sign-out stamp is newer than the one this
// process has seen, clear the main window's browsing data and load the start
// address there.
#pragma once
#include <chrono>
#include <memory>
#include <string>

#include "framework/window.hpp"

namespace vorel {

inline constexpr std::chrono::milliseconds kSignedOutWatchInterval{1500};

// One check. True to go on: the load request was accepted, or with nothing
// to do the window's address could still be read. Any thread (the window's
// requests are handed to the main thread).
bool check_signed_out_elsewhere(fw::Window& window, const std::string& address);

// Checks every interval until a check gives false. Runs on its own thread.
void watch_signed_out(std::shared_ptr<fw::Window> window, std::string address, std::chrono::milliseconds interval);

}  // namespace vorel
