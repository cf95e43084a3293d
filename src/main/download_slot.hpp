// Download slots: a page pushes a file into a temporary download in three
// steps (begin, chunks of base64 text, then install or cancel). The slots are
// real locks: the commands run on the main thread, the app-store install
// takes its slot on a runtime worker. Everything here may run on any thread.
#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "framework/app.hpp"
#include "src/main/download_folder.hpp"
#include "text/text.hpp"

namespace vorel {

struct PendingDownload {
  std::filesystem::path path;  // the temporary file
  std::uint64_t total = 0;     // announced size, 0 when none was given
  std::uint64_t received = 0;  // decoded bytes written by successful chunks
  folder::FileId file;         // the file that begin created, to spot a swap
};

inline constexpr const char* kNoDownload = "no download in progress";
inline constexpr const char* kFileReplaced = "download file was replaced";

// A lock around an optional download: a plain mutex. Nothing that runs
// under it throws (failures are values, and the file calls are C calls), and
// nothing catches an exception on the way out of a slot operation, so an
// operation either finishes and releases the lock or ends the process; none
// can leave the lock held or the record half changed.
class DownloadSlot {
 public:
  class Guard {
   public:
    std::optional<PendingDownload>& operator*() { return *content_; }
    std::optional<PendingDownload>* operator->() { return content_; }

   private:
    friend class DownloadSlot;
    Guard(std::mutex& mutex, std::optional<PendingDownload>& content) : lock_(mutex), content_(&content) {}
    std::unique_lock<std::mutex> lock_;
    std::optional<PendingDownload>* content_;
  };

  DownloadSlot() = default;
  DownloadSlot(const DownloadSlot&) = delete;
  DownloadSlot& operator=(const DownloadSlot&) = delete;

  Guard lock() { return Guard(mutex_, content_); }

 private:
  std::mutex mutex_;
  std::optional<PendingDownload> content_;
};

// The shell's own update.
struct UpdateSlot : DownloadSlot {
  static constexpr std::string_view kFolder = "vorel-update";
};
// The app-store download.
struct MirvokSlot : DownloadSlot {
  static constexpr std::string_view kFolder = "vorel-mirvok";
};

// Registers both slots, empty, in the application's state registry.
void register_download_slots(fw::App& app);

// The cleaned file name, or "bad installer name" / "unsupported installer kind".
base::Result<std::string> check_installer_name(std::string_view name);

// Lenient standard base64: tab, LF, CR and space are skipped, the first "="
// ends the text, any other byte outside the alphabet fails with "bad base64";
// trailing bits short of a byte are dropped.
base::Result<std::string> decode_base64(std::string_view text);

// Creates a new file of the cleaned name in folder_name under the temporary
// directory (a plain file of that name is replaced, never truncated) and
// makes it the slot's download. Gives the file's path.
base::Result<std::filesystem::path> begin_download(DownloadSlot& slot, std::string_view folder_name,
                                                   std::string_view filename, std::optional<std::uint64_t> total);

struct ChunkCount {
  std::uint64_t received = 0;
  std::uint64_t total = 0;
};
// Decodes data and appends it to the slot's file; gives the new count and
// the slot's total, read under the same lock.
base::Result<ChunkCount> append_chunk(DownloadSlot& slot, std::string_view data);
// The same for bytes already decoded.
base::Result<ChunkCount> append_bytes(DownloadSlot& slot, std::string_view bytes);

// Empties the slot and deletes its file (a failed delete is ignored).
base::Result<void> cancel_download(DownloadSlot& slot);

// Opens the download's file again (flags as for open(2)), through its
// checked folder and without following links, and only when it is still the
// file that begin created.
std::expected<folder::UniqueFd, folder::Fault> open_download(const PendingDownload& download, int flags);

// The slot registered under S, or an error text when the setup never made it.
template <class S>
base::Result<std::shared_ptr<S>> slot_of(const fw::App* app) {
  std::shared_ptr<S> slot = app ? app->state<S>() : nullptr;
  if (!slot) return base::fail("download slot missing");
  return slot;
}

// The begin command of either slot: the slot, then "filename" and "total";
// answers the download file's path.
template <class S>
base::Result<std::string> begin_command(const fw::Invoke& call) {
  auto slot = slot_of<S>(call.app);
  if (!slot) return base::fail(slot.error());
  auto args = call.take<std::string, std::optional<std::uint64_t>>("filename", "total");
  if (!args) return base::fail(args.error());
  const auto& [filename, total] = *args;
  auto path = begin_download(**slot, S::kFolder, filename, total);
  if (!path) return base::fail(path.error());
  return text::lossy_utf8(path->native());
}

// The chunk command of either slot: the slot, then "data".
template <class S>
base::Result<ChunkCount> chunk_command(const fw::Invoke& call) {
  auto slot = slot_of<S>(call.app);
  if (!slot) return base::fail(slot.error());
  // Large chunks come as their bytes; others are read in place.
  if (auto bytes = call.sent_bytes("data")) return append_bytes(**slot, *bytes);
  auto args = call.take<std::string_view>("data");
  if (!args) return base::fail(args.error());
  return append_chunk(**slot, std::get<0>(*args));
}

}  // namespace vorel
