// The download folders lie in the shared temporary directory under fixed
// names, so another local user could make them first or plant links in them.
// These helpers accept only a real folder of this user that nobody else can
// enter, and reach files in it without following links. Any thread.
#pragma once
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>

namespace vorel::folder {

// An open file descriptor, closed with its owner.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() { int fd = fd_; fd_ = -1; return fd; }
  void reset() { *this = UniqueFd(); }

 private:
  int fd_ = -1;
};

// Why a folder was not opened: an OS error (os_errno set, text the system's
// error text) or a refusal of an unsafe folder (os_errno 0, text below).
struct Fault {
  int os_errno = 0;
  std::string text;
};

inline constexpr const char* kFolderIsLink = "download folder is a link";
inline constexpr const char* kFolderNotDirectory = "download folder is not a directory";
inline constexpr const char* kFolderNotOurs = "download folder belongs to another user";
inline constexpr const char* kFolderOpen = "download folder is open to other users";

// The system temporary directory: TMPDIR when set and not empty, else /tmp.
std::filesystem::path temp_dir();

// Creates dir and its missing parents (mode 0777, umask applies); gives 0 or
// the errno of the mkdir that failed (EEXIST for a non-folder in the way).
int create_all(const std::filesystem::path& dir);

// Opens dir after checking it; with create, makes it first (mode 0700, its
// missing parents as usual).
std::expected<UniqueFd, Fault> open_private(const std::filesystem::path& dir, bool create);

// The identity of a file, to notice when a name was pointed at another file.
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const FileId&) const = default;
};

}  // namespace vorel::folder
