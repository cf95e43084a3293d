// Opening the sign-in directory safely. When XDG_RUNTIME_DIR is unset the
// directory lies in the shared temporary directory under a name any local
// user can compute, so it is used only when it is a real directory (not a
// link) owned by this user and not writable by others; files in it are then
// opened relative to the checked handle.
#pragma once
#include <string>

#include "framework/result.hpp"

namespace shared_signin {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

// Creates missing parents (0777 less the umask) and the directory itself 0700.
fw::Result<void> make_signin_dirs(const std::string& dir);

// Opens the directory without following a final link and checks its owner.
// make_private: set its mode to 0700 first (the lock does so every time).
fw::Result<UniqueFd> open_signin_dir(const std::string& dir, bool make_private);

}  // namespace shared_signin
