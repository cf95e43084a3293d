#include "shared-signin/device_lock.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <thread>

#include "base/private_dir.hpp"
#include "shared-signin/signin_dir.hpp"
#include "text/text.hpp"

namespace shared_signin {

namespace {

constexpr const char* kLockName = "device.lock";

// More than the stale age between the file's modification and now; an
// unreadable time or one in the future is not stale.
bool is_stale(int dir_fd) {
  struct stat st {};
  if (::fstatat(dir_fd, kLockName, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  timespec now{};
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
  __int128 now_ns = static_cast<__int128>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
  __int128 mod_ns = static_cast<__int128>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  if (now_ns < mod_ns) return false;
  return now_ns - mod_ns > static_cast<__int128>(std::chrono::nanoseconds(kStaleLockAge).count());
}

}  // namespace

DeviceLock::~DeviceLock() { release(); }

DeviceLock::DeviceLock(DeviceLock&& other) noexcept : path_(std::move(other.path_)), held_(other.held_) {
  other.held_ = false;
}

DeviceLock& DeviceLock::operator=(DeviceLock&& other) noexcept {
  if (this != &other) {
    release();
    path_ = std::move(other.path_);
    held_ = other.held_;
    other.held_ = false;
  }
  return *this;
}

void DeviceLock::release() {
  if (!held_) return;
  ::unlink(path_.c_str());
  held_ = false;
}

void release_device_lock(DeviceLock& lock) { lock.release(); }

std::expected<DeviceLock, LockFailure> acquire_device_lock(const SigninDir& dir, std::chrono::milliseconds timeout) {
  auto io = [](std::string text) { return std::unexpected(LockFailure{LockFailure::Kind::Io, std::move(text)}); };
  auto dir_fd = open_signin_dir(dir, true, true);
  if (!dir_fd) return io(dir_fd.error());

  auto start = std::chrono::steady_clock::now();
  std::string path = join_path(dir.path, kLockName);
  bool just_removed = false;
  for (;;) {
    auto file = base::open_in_dir(dir_fd->get(), kLockName, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (file) {
      std::string pid = std::to_string(::getpid()) + "\n";
      [[maybe_unused]] auto written = ::write(file->get(), pid.data(), pid.size());
      return DeviceLock(std::move(path));
    }
    if (file.error() != EEXIST) return io(text::os_error_text(file.error()));
    // A stale file that is gone is retried at once, without the time-out
    // check or a pause. An entry that cannot be removed (a directory, say),
    // or one that is back right after the removal, is waited out like a held
    // lock, so that every wait ends at the time-out.
    if (!just_removed && is_stale(dir_fd->get()) && (::unlinkat(dir_fd->get(), kLockName, 0) == 0 || errno == ENOENT)) {
      just_removed = true;
      continue;
    }
    just_removed = false;
    if (std::chrono::steady_clock::now() - start >= timeout)
      return std::unexpected(LockFailure{LockFailure::Kind::Busy, {}});
    std::this_thread::sleep_for(kLockRetry);
  }
}

}  // namespace shared_signin
