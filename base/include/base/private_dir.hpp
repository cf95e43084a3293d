// Folders under fixed names in shared places (the temporary directory) can be
// made first by another local user, or replaced by links. These helpers open
// such a folder only when it is a real folder of this user that nobody else
// can write, and give its descriptor, so that files in it are reached with
// openat and never through a path that could change. Any thread.
#pragma once
#include <sys/types.h>

#include <expected>
#include <filesystem>

#include "base/unique_fd.hpp"

namespace base {

// Why a folder was not opened: an OS error (os_errno set) or a refusal.
enum class DirRefusal { none, link, not_directory, not_ours, open_to_others };
struct DirFault {
  int os_errno = 0;
  DirRefusal refusal = DirRefusal::none;
};

// What happens to the mode of a folder that passes the other checks.
enum class Tighten {
  // Set to 0700 when group and others cannot write it; refused when they can.
  if_closed,
  // Set to 0700 whatever it was (a failure is ignored), then checked.
  always,
  // Left as it is; refused when group or others can write it.
  never,
};

// The system temporary directory: TMPDIR when set and not empty, else /tmp.
// An empty value counts as unset, since it would mean the working directory.
std::filesystem::path temp_dir();

// Creates dir and its missing parents with mode 0777 (umask applies). Gives
// 0 or the errno of the step that failed (EEXIST: a non-folder in the way).
int make_dirs(const std::filesystem::path& dir);

// Opens dir without following a final link, through the descriptor checks
// that it is a folder of this user and tightens it as asked. With create,
// makes it first (mode 0700, missing parents 0777).
std::expected<UniqueFd, DirFault> open_private_dir(const std::filesystem::path& dir, Tighten tighten, bool create);

// Opens a file in an opened folder, never through a link: flags as for
// openat, with O_NOFOLLOW and O_CLOEXEC added. Gives it or the errno.
std::expected<UniqueFd, int> open_in_dir(int dir_fd, const char* name, int flags, mode_t mode = 0);

// Opens a folder that the user named, as it is: links followed, nothing
// checked. With create, makes it first like open_private_dir.
std::expected<UniqueFd, DirFault> open_chosen_dir(const std::filesystem::path& dir, bool create);

}  // namespace base
