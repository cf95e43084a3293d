#include "base/private_dir.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace base {

namespace {

std::unexpected<DirFault> os_fault(int err) { return std::unexpected(DirFault{err, DirRefusal::none}); }
std::unexpected<DirFault> refuse(DirRefusal why) { return std::unexpected(DirFault{0, why}); }

// A trailing slash would make the kernel follow a final link.
std::string without_trailing_slashes(const std::filesystem::path& dir) {
  std::string path = dir.native();
  while (path.size() > 1 && path.ends_with('/')) path.pop_back();
  return path;
}

int create_leaf(const std::string& path) {
  if (path.empty()) return ENOENT;
  if (int err = make_dirs(std::filesystem::path(path).parent_path())) return err;
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  return 0;
}

}  // namespace

std::filesystem::path temp_dir() {
  const char* v = std::getenv("TMPDIR");
  if (v && *v) return std::filesystem::path(v);
  return std::filesystem::path("/tmp");
}

int make_dirs(const std::filesystem::path& dir) {
  std::string path = without_trailing_slashes(dir);
  if (path.empty()) return 0;
  if (::mkdir(path.c_str(), 0777) == 0) return 0;
  int err = errno;
  struct stat st {};
  if (err == EEXIST) return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : EEXIST;
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (err != ENOENT || parent.empty() || parent == path) return err;
  if (int up = make_dirs(parent)) return up;
  if (::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) return 0;
  return errno;
}

std::expected<UniqueFd, DirFault> open_private_dir(const std::filesystem::path& dir, Tighten tighten, bool create) {
  std::string path = without_trailing_slashes(dir);
  if (create) {
    if (int err = create_leaf(path)) return os_fault(err);
  }
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    int err = errno;
    if (err == ELOOP) return refuse(DirRefusal::link);
    if (err == ENOTDIR) {
      struct stat st {};
      if (::lstat(path.c_str(), &st) == 0)
        return refuse(S_ISLNK(st.st_mode) ? DirRefusal::link : DirRefusal::not_directory);
    }
    return os_fault(err);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return os_fault(errno);
  if (!S_ISDIR(st.st_mode)) return refuse(DirRefusal::not_directory);
  if (st.st_uid != ::geteuid()) return refuse(DirRefusal::not_ours);

  constexpr mode_t kOthersWrite = S_IWGRP | S_IWOTH;
  mode_t mode = st.st_mode & 07777;
  if (tighten == Tighten::always && mode != 0700) {
    if (::fchmod(fd.get(), 0700) == 0) mode = 0700;
  }
  if (mode & kOthersWrite) return refuse(DirRefusal::open_to_others);
  // Nobody else could have put anything in it, so closing it is safe.
  if (tighten == Tighten::if_closed && mode != 0700) {
    if (::fchmod(fd.get(), 0700) != 0) return os_fault(errno);
  }
  return fd;
}

std::expected<UniqueFd, int> open_in_dir(int dir_fd, const char* name, int flags, mode_t mode) {
  UniqueFd fd(::openat(dir_fd, name, flags | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd) return std::unexpected(errno);
  return fd;
}

std::expected<UniqueFd, DirFault> open_chosen_dir(const std::filesystem::path& dir, bool create) {
  std::string path = dir.native();
  if (create) {
    if (int err = create_leaf(without_trailing_slashes(dir))) return os_fault(err);
  }
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return os_fault(errno);
  return fd;
}

}  // namespace base
