/*
 * Creates the sign-in directory and opens it as a checked handle. The checks in open_signin_dir
 * read the open descriptor and not the path, so they hold for the very directory the caller gets,
 * even if the path is swapped meanwhile. UniqueFd closes that descriptor on every early return.
 */
#include "shared-signin/src/private_dir.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "text/text.hpp"

namespace shared_signin {

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

namespace {

// A trailing slash would make the kernel follow a final link.
std::string without_trailing_slashes(std::string dir) {
  while (dir.size() > 1 && dir.ends_with('/')) dir.pop_back();
  return dir;
}

}  // namespace

fw::Result<void> make_signin_dirs(const std::string& dir) {
  std::string path = without_trailing_slashes(dir);
  if (path.empty()) return fw::fail(text::os_error_text(ENOENT));
  std::size_t pos = 0;
  while (true) {
    std::size_t slash = path.find('/', pos);
    bool last = slash == std::string::npos;
    std::string prefix = last ? path : path.substr(0, slash);
    pos = last ? path.size() : slash + 1;
    // Skips the empty prefix before a leading slash and repeats from doubled slashes: /a//b makes
    // /a, then /a//b.
    if (!prefix.empty() && !prefix.ends_with('/')) {
      if (::mkdir(prefix.c_str(), last ? 0700 : 0777) != 0 && errno != EEXIST)
        return fw::fail(text::os_error_text(errno));
    }
    if (last) return {};
  }
}

fw::Result<UniqueFd> open_signin_dir(const std::string& dir, bool make_private) {
  std::string path = without_trailing_slashes(dir);
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) {
    int err = errno;
    if (err == ELOOP) return fw::fail("sign-in directory is a symbolic link");
    return fw::fail(text::os_error_text(err));
  }
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return fw::fail(text::os_error_text(errno));
  if (st.st_uid != ::geteuid()) return fw::fail("sign-in directory belongs to another user");
  // A failed fchmod is not an error by itself; the old mode then stays in st and meets the check
  // below, where 0755 passes and 0777 is rejected.
  if (make_private && (st.st_mode & 07777) != 0700) {
    if (::fchmod(fd.get(), 0700) == 0) st.st_mode = (st.st_mode & ~07777) | 0700;
  }
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return fw::fail("sign-in directory is writable by others");
  return fd;
}

}  // namespace shared_signin
