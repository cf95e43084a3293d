// The download folders "vorel-update" and "vorel-mirvok" in the shared
// temporary directory: opened through the private-folder checks of base/,
// with the texts that the download commands answer. Any thread.
#pragma once
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>

#include "base/unique_fd.hpp"

namespace vorel::folder {

using base::UniqueFd;

// Why a folder or file was not opened: an OS error (os_errno set, text the
// system's error text) or a refusal (os_errno 0, text below).
struct Fault {
  int os_errno = 0;
  std::string text;
};

inline constexpr const char* kFolderIsLink = "download folder is a link";
inline constexpr const char* kFolderNotDirectory = "download folder is not a directory";
inline constexpr const char* kFolderNotOurs = "download folder belongs to another user";
inline constexpr const char* kFolderOpen = "download folder is open to other users";

// Opens a download folder, with create making it first (mode 0700). A folder
// of this user that nobody else can write is tightened to 0700; a link, a
// folder of another user or one that others can write is refused.
std::expected<UniqueFd, Fault> open_download_folder(const std::filesystem::path& dir, bool create);

// The identity of a file, to notice when a name was pointed at another file.
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const FileId&) const = default;
};

}  // namespace vorel::folder
