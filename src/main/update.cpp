#include "src/main/update.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "src/main/commands.hpp"
#include "text/text.hpp"

namespace vorel {

std::int32_t update_percent(std::uint64_t received, std::uint64_t total) {
  if (total == 0) return -1;
  double pct = std::round(static_cast<double>(received) / static_cast<double>(total) * 100.0);
  return static_cast<std::int32_t>(pct > 100.0 ? 100.0 : pct);  // never negative
}

std::string update_progress_json(std::uint64_t received, std::uint64_t total) {
  return "{\"received\":" + std::to_string(received) + ",\"total\":" + std::to_string(total) +
         ",\"percent\":" + std::to_string(update_percent(received, total)) + "}";
}

void emit_update_progress(fw::App& app, std::uint64_t received, std::uint64_t total) {
  (void)app.emit(kUpdateProgressEvent, update_progress_json(received, total));
}

UpdateKind update_kind(const std::filesystem::path& path) {
  std::string name = text::ascii_lower(text::lossy_utf8(path.filename().native()));
  if (name.ends_with(".exe") || name.ends_with(".msi")) return UpdateKind::setup;
  if (name.ends_with(".appimage")) return UpdateKind::appimage;
  return UpdateKind::other;
}

base::Spawn update_installer(const std::filesystem::path& path, UpdateKind kind) {
  switch (kind) {
    case UpdateKind::setup: return {{path.native(), "/S", "/UPDATE", "/R"}, false, true};
    case UpdateKind::appimage: return {{path.native()}, false, true};
    case UpdateKind::other: break;
  }
  return {{"xdg-open", path.native()}, true, true};
}

base::Result<std::filesystem::path> start_update_installer(UpdateSlot& slot) {
  PendingDownload download;
  {
    auto guard = slot.lock();
    if (!*guard) return base::fail(kNoDownload);
    download = **guard;
  }
  // Reached through the checked private folder and compared with the file
  // that begin created, so no other user can have put another program there.
  auto file = open_download(download, O_RDONLY | O_NONBLOCK);
  if (!file) {
    if (file.error().os_errno == 0) return base::fail(file.error().text);
    return base::fail("incomplete download");
  }
  struct stat st {};
  if (::fstat(file->get(), &st) != 0 || st.st_size == 0 ||
      static_cast<std::uint64_t>(st.st_size) != download.received) {
    return base::fail("incomplete download");
  }
  if (download.total != 0 && download.total != download.received) return base::fail("size mismatch");

  UpdateKind kind = update_kind(download.path);
  if (kind == UpdateKind::appimage) (void)::fchmod(file->get(), 0755);
  if (auto started = base::start_detached(update_installer(download.path, kind)); !started) {
    return base::fail("Failed to start installer: " + started.error());
  }
  return download.path;
}

void delayed_exit_thread(fw::App* app) {
  std::this_thread::sleep_for(std::chrono::milliseconds(900));
  if (!app->exit(0)) {
    // The event loop is already gone: end here with the status asked for.
    std::fflush(nullptr);
    std::_Exit(0);
  }
}

// Commands (sync, main thread).

void vorel_update_begin(fw::Invoke call) {
  auto path = begin_command<UpdateSlot>(call);
  if (!path) return call.reject(path.error());
  call.resolve(*path);
}

void vorel_update_chunk(fw::Invoke call) {
  if (!call.app) return call.reject("application handle missing");
  auto count = chunk_command<UpdateSlot>(call);
  if (!count) return call.reject(count.error());
  // Sent outside the slot's lock, before the answer.
  emit_update_progress(*call.app, count->received, count->total);
  call.resolve(count->received);
}

void vorel_update_install(fw::Invoke call) {
  if (!call.app) return call.reject("application handle missing");
  auto slot = slot_of<UpdateSlot>(call.app);
  if (!slot) return call.reject(slot.error());
  auto path = start_update_installer(**slot);
  if (!path) return call.reject(path.error());
  try {
    std::thread(delayed_exit_thread, call.app).detach();
  } catch (const std::system_error&) {
    std::abort();  // the exit could never happen: an unexpected state
  }
  call.resolve(text::lossy_utf8(path->native()));
}

}  // namespace vorel
