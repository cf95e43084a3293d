#include "src/mirvok/install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <vector>

#include "base/child_process.hpp"
#include "base/private_dir.hpp"
#include "src/main/commands.hpp"
#include "text/text.hpp"

namespace vorel::mirvok {

namespace {

using base::UniqueFd;

std::unexpected<std::string> os_fail(int err) { return std::unexpected(text::os_error_text(err)); }

// Gives the number of bytes copied.
base::Result<std::uint64_t> copy_bytes(int from, int to) {
  std::vector<char> buf(1 << 20);
  std::uint64_t total = 0;
  for (;;) {
    ssize_t n = ::read(from, buf.data(), buf.size());
    if (n == 0) return total;
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_fail(errno);
    }
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(to, buf.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return os_fail(errno);
      }
      done += w;
    }
    total += static_cast<std::uint64_t>(n);
  }
}

// Writes the copy under a hidden name first and renames it over the old one,
// so a same-named program that is running keeps working and a link planted
// under that name is replaced rather than followed. A copy of another length
// than the download received means that the file changed under it: then
// nothing is installed.
base::Result<UniqueFd> copy_into(int source, int dir, const std::string& name, std::uint64_t expected) {
  std::random_device random;
  std::string temp;
  UniqueFd copy;
  for (int attempt = 0; attempt < 100 && !copy; ++attempt) {
    temp = "." + name + "." + std::to_string(random()) + ".part";
    auto made = base::open_in_dir(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (made)
      copy = std::move(*made);
    else if (made.error() != EEXIST)
      return os_fail(made.error());
  }
  if (!copy) return os_fail(EEXIST);
  auto copied = copy_bytes(source, copy.get());
  if (copied && *copied != expected)
    copied = base::fail("copy incomplete: " + std::to_string(*copied) + " of " + std::to_string(expected) +
                        " bytes (the download changed during the install)");
  if (copied && ::renameat(dir, temp.c_str(), dir, name.c_str()) != 0) copied = os_fail(errno);
  if (!copied) {
    ::unlinkat(dir, temp.c_str(), 0);
    return std::unexpected(copied.error());
  }
  return copy;
}

// A same-named begin puts a new download's file under the name: only the
// file that was installed (read through source) is deleted.
void remove_installed(const std::filesystem::path& path, int source) {
  struct stat installed {};
  struct stat now {};
  if (::fstat(source, &installed) == 0 && ::lstat(path.c_str(), &now) == 0 && installed.st_dev == now.st_dev &&
      installed.st_ino == now.st_ino)
    ::unlink(path.c_str());
}

base::Result<fw::Json> install_deb(const std::filesystem::path& path, int source) {
  auto status = base::run_and_wait({{"pkexec", "apt-get", "install", "-y", path.native()}, true, false});
  if (!status) return std::unexpected(status.error());
  remove_installed(path, source);
  return fw::Json{{"exit", *status}};
}

// run_install_job, reading the verified file through source.
base::Result<fw::Json> run_install_job(const std::filesystem::path& path, const std::optional<std::string>& kind,
                                       int source, std::uint64_t size) {
  auto which = package_kind(path, kind);
  if (!which) return std::unexpected(which.error());
  if (*which == PackageKind::appimage) return install_appimage(path, source, size);
  return install_deb(path, source);
}

}  // namespace

base::Result<fw::Json> install_appimage(const std::filesystem::path& path, int source, std::uint64_t size) {
  auto apps = applications_dir();
  if (!apps) return std::unexpected(apps.error());
  if (int err = base::make_dirs(*apps)) return os_fail(err);
  std::filesystem::path name = path.filename();
  if (name.empty()) return base::fail("bad name");
  int dir_fd = ::open(apps->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return os_fail(errno);
  UniqueFd dir(dir_fd);
  auto copy = copy_into(source, dir.get(), name.native(), size);
  if (!copy) return std::unexpected(copy.error());
  remove_installed(path, source);
  struct stat st {};
  if (::fstat(copy->get(), &st) != 0) return os_fail(errno);
  if (::fchmod(copy->get(), 0755) != 0) return os_fail(errno);
  std::filesystem::path installed = *apps / name;
  return fw::Json{{"exit", 0}, {"path", text::lossy_utf8(installed.native())}};
}

base::Result<PackageKind> package_kind(const std::filesystem::path& path, const std::optional<std::string>& kind) {
  std::string lower = text::ascii_lower(text::lossy_utf8(path.native()));
  if (lower.ends_with(".appimage") || (kind && text::ascii_lower(*kind) == "appimage")) return PackageKind::appimage;
  if (lower.ends_with(".deb")) return PackageKind::deb;
  return base::fail("unknown package kind");
}

base::Result<std::filesystem::path> applications_dir() {
  auto home = text::env_text("HOME");
  if (!home) return base::fail("no home");
  return std::filesystem::path(*home) / "Applications";
}

base::Result<PendingDownload> take_download(MirvokSlot& slot) {
  auto guard = slot.lock();
  auto& content = *guard;
  if (!content) return base::fail(kNoDownload);
  PendingDownload taken = std::move(*content);
  content.reset();
  return taken;
}

base::Result<fw::Json> install_download(const PendingDownload& download, const std::optional<std::string>& kind) {
  auto file = open_download(download, O_RDONLY | O_NONBLOCK);
  if (!file && file.error().os_errno == 0) return std::unexpected(file.error().text);
  struct stat st {};
  bool whole = file && ::fstat(file->get(), &st) == 0 && st.st_size != 0 &&
               static_cast<std::uint64_t>(st.st_size) == download.received &&
               (download.total == 0 || download.total == download.received);
  if (!whole) {
    ::unlink(download.path.c_str());
    return base::fail("incomplete download");
  }
  return run_install_job(download.path, kind, file->get(), download.received);
}

}  // namespace vorel::mirvok

namespace vorel {

// Task: runs on a runtime worker; the file work goes to the blocking pool.
void vorel_mirvok_install(fw::Invoke call) {
  auto slot = slot_of<MirvokSlot>(call.app);
  if (!slot) return call.reject(slot.error());
  auto args = call.take<std::optional<std::string>>("kind");
  if (!args) return call.reject(args.error());
  auto& [kind] = *args;
  auto download = mirvok::take_download(**slot);
  if (!download) return call.reject(download.error());
  auto result = call.app->runtime().blocking(
      [download = std::move(*download), kind = std::move(kind)] { return mirvok::install_download(download, kind); });
  if (!result) return call.reject(result.error());
  call.answer(*result);
}

}  // namespace vorel
