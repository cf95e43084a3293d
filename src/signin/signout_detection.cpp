/*
 * Resets the window when the stored sign-out stamp is newer than last_seen_signed_out_at. The
 * focus check and the watcher thread use the same check and the same atomic, so a stamp handled by
 * one is old news to the other.
 */
#include "src/signin/signout_detection.hpp"

#include <thread>

#include "shared-signin/signin_dir.hpp"
#include "shared-signin/signout_stamp.hpp"
#include "src/signin/signin_shell.hpp"
#include "url/url.hpp"

namespace vorel {

std::atomic<std::int64_t> last_seen_signed_out_at{0};

bool check_signed_out_elsewhere(fw::Window& window, const std::string& address) {
  std::int64_t stamp = shared_signin::read_signed_out_at(shared_signin::signin_dir());
  if (stamp > last_seen_signed_out_at.load()) {
    // Recorded before the reset: with 100 seen and a stamp of 200, this check resets, and the next
    // compares 200 with 200 and only reads the address.
    last_seen_signed_out_at.exchange(stamp);
    signin_log("signed out elsewhere: clearing this app's cookies and showing the sign-in wall");
    (void)window.clear_browsing_data();
    auto parsed = url::parse(address);
    if (!parsed) return false;
    return window.load_url(parsed->href()).has_value();
  }
  return window.url().has_value();
}

void watch_signed_out(std::shared_ptr<fw::Window> window, std::string address, std::chrono::milliseconds interval) {
  // The sleep comes first, so the first check runs one interval after the start.
  do {
    std::this_thread::sleep_for(interval);
  } while (check_signed_out_elsewhere(*window, address));
}

void check_signed_out_on_focus(const std::shared_ptr<fw::Window>& main_window, const std::string& start_address) {
  if (main_window) (void)check_signed_out_elsewhere(*main_window, start_address);
}

void signed_out_watch_thread(std::shared_ptr<fw::Window> main_window, std::string start_address) {
  if (!main_window) return;
  watch_signed_out(std::move(main_window), std::move(start_address), kSignedOutWatchInterval);
}

}  // namespace vorel
