#include "src/main/download_slot.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/private_dir.hpp"
#include "text/base64.hpp"
#include "text/text.hpp"

namespace vorel {

void register_download_slots(fw::App& app) {
  app.manage(std::make_shared<UpdateSlot>());
  app.manage(std::make_shared<MirvokSlot>());
}

base::Result<std::string> check_installer_name(std::string_view name) {
  auto cut = name.find_last_of("/\\");
  if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
  std::string clean;
  clean.reserve(name.size());
  for (char c : name) {
    bool keep =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
    if (keep) clean.push_back(c);
  }
  auto first = clean.find_first_not_of('.');
  if (first == std::string::npos)
    clean.clear();
  else
    clean = clean.substr(first, clean.find_last_not_of('.') - first + 1);
  if (clean.empty() || clean.size() > 128) return base::fail("bad installer name");
  std::string lower = text::ascii_lower(clean);
  for (std::string_view suffix : {".exe", ".msi", ".appimage", ".deb"}) {
    if (lower.ends_with(suffix)) return clean;
  }
  return base::fail("unsupported installer kind");
}

base::Result<std::string> decode_base64(std::string_view text) {
  auto bytes = text::decode_base64(text, text::Base64::Lenient);
  if (!bytes) return base::fail("bad base64");
  return std::move(*bytes);
}

namespace {

folder::FileId id_of(const struct stat& st) { return {st.st_dev, st.st_ino}; }

std::unexpected<std::string> os_fail(int err) { return std::unexpected(text::os_error_text(err)); }

base::Result<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_fail(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

std::expected<folder::UniqueFd, folder::Fault> open_download(const PendingDownload& download, int flags) {
  auto dir = folder::open_download_folder(download.path.parent_path(), false);
  if (!dir) return std::unexpected(dir.error());
  auto file = base::open_in_dir(dir->get(), download.path.filename().c_str(), flags);
  if (!file) return std::unexpected(folder::Fault{file.error(), text::os_error_text(file.error())});
  struct stat st {};
  if (::fstat(file->get(), &st) != 0) {
    int err = errno;
    return std::unexpected(folder::Fault{err, text::os_error_text(err)});
  }
  if (id_of(st) != download.file) return std::unexpected(folder::Fault{0, kFileReplaced});
  return std::move(*file);
}

base::Result<std::filesystem::path> begin_download(DownloadSlot& slot, std::string_view folder_name,
                                                   std::string_view filename, std::optional<std::uint64_t> total) {
  auto name = check_installer_name(filename);
  if (!name) return base::fail(name.error());
  std::filesystem::path dir_path = base::temp_dir() / std::string(folder_name);
  auto dir = folder::open_download_folder(dir_path, true);
  if (!dir) return base::fail(dir.error().text);

  // A download starts in a new file of its own: a plain file under the name
  // (an earlier download, or a hard link to some other file) is removed, and
  // the new one is created exclusively, so that no other file is ever
  // truncated or written. A link, a FIFO or a folder there is refused.
  struct stat old {};
  if (::fstatat(dir->get(), name->c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(old.st_mode)) return os_fail(ELOOP);
    if (S_ISDIR(old.st_mode)) return os_fail(EISDIR);
    if (!S_ISREG(old.st_mode)) return os_fail(EINVAL);
    if (::unlinkat(dir->get(), name->c_str(), 0) != 0 && errno != ENOENT) return os_fail(errno);
  } else if (errno != ENOENT) {
    return os_fail(errno);
  }
  auto file = base::open_in_dir(dir->get(), name->c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (!file) return os_fail(file.error());
  struct stat st {};
  if (::fstat(file->get(), &st) != 0) return os_fail(errno);
  file->reset();

  PendingDownload record{dir_path / *name, total.value_or(0), 0, id_of(st)};
  auto guard = slot.lock();
  *guard = record;
  return record.path;
}

base::Result<ChunkCount> append_chunk(DownloadSlot& slot, std::string_view data) {
  auto bytes = decode_base64(data);
  if (!bytes) return base::fail(bytes.error());
  return append_bytes(slot, *bytes);
}

base::Result<ChunkCount> append_bytes(DownloadSlot& slot, std::string_view bytes) {
  auto guard = slot.lock();
  auto& download = *guard;
  if (!download) return base::fail(kNoDownload);
  // Opened per chunk and never created here: a vanished file stays vanished.
  auto file = open_download(*download, O_WRONLY | O_APPEND | O_NONBLOCK);
  if (!file) return base::fail(file.error().text);
  if (auto written = write_all(file->get(), bytes); !written) return base::fail(written.error());
  file->reset();
  download->received += bytes.size();
  return ChunkCount{download->received, download->total};
}

base::Result<void> cancel_download(DownloadSlot& slot) {
  auto guard = slot.lock();
  if (auto& download = *guard) {
    ::unlink(download->path.c_str());
    download.reset();
  }
  return {};
}

}  // namespace vorel
