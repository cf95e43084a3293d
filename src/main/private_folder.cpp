#include "src/main/private_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "text/text.hpp"

namespace vorel::folder {

UniqueFd& UniqueFd::operator=(UniqueFd&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

std::filesystem::path temp_dir() {
  // An empty TMPDIR would put the folders in whatever the working directory is.
  const char* v = std::getenv("TMPDIR");
  if (v && *v) return std::filesystem::path(v);
  return std::filesystem::path("/tmp");
}

int create_all(const std::filesystem::path& dir) {
  if (dir.empty()) return 0;
  if (::mkdir(dir.c_str(), 0777) == 0) return 0;
  int err = errno;
  struct stat st {};
  if (err == EEXIST) return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : EEXIST;
  if (err != ENOENT || !dir.has_relative_path() || dir.parent_path() == dir) return err;
  if (int parent = create_all(dir.parent_path())) return parent;
  if (::mkdir(dir.c_str(), 0777) == 0 || errno == EEXIST) return 0;
  return errno;
}

namespace {
std::unexpected<Fault> os_fault(int err) { return std::unexpected(Fault{err, text::os_error_text(err)}); }
std::unexpected<Fault> refuse(const char* why) { return std::unexpected(Fault{0, why}); }
}  // namespace

std::expected<UniqueFd, Fault> open_private(const std::filesystem::path& dir, bool create) {
  if (create) {
    if (int err = create_all(dir.parent_path())) return os_fault(err);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return os_fault(errno);
  }
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    if (err == ELOOP) return refuse(kFolderIsLink);
    if (err == ENOTDIR) {
      struct stat st {};
      if (::lstat(dir.c_str(), &st) == 0) return refuse(S_ISLNK(st.st_mode) ? kFolderIsLink : kFolderNotDirectory);
    }
    return os_fault(err);
  }
  UniqueFd owned(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return os_fault(errno);
  if (!S_ISDIR(st.st_mode)) return refuse(kFolderNotDirectory);
  if (st.st_uid != ::geteuid()) return refuse(kFolderNotOurs);
  if ((st.st_mode & 077) != 0) return refuse(kFolderOpen);
  return owned;
}

}  // namespace vorel::folder
