// App-store install: an AppImage is copied into the user's applications
// folder, a Debian package goes to the system's package tool. The job
// functions block and run on the runtime's blocking pool.
#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "framework/json.hpp"
#include "src/main/download_slot.hpp"

namespace vorel::mirvok {

enum class PackageKind { appimage, deb };

// AppImage by the path's suffix or the page's kind "appimage" (ASCII case
// ignored), else Debian package by suffix, else "unknown package kind".
base::Result<PackageKind> package_kind(const std::filesystem::path& path, const std::optional<std::string>& kind);

// "Applications" under HOME, or "no home".
base::Result<std::filesystem::path> applications_dir();

// Copies the download, read through source, into the applications folder
// and makes the copy executable. Fails unless exactly size bytes were copied.
base::Result<fw::Json> install_appimage(const std::filesystem::path& path, int source, std::uint64_t size);

// Takes the download out of the slot (the slot is empty afterwards).
base::Result<PendingDownload> take_download(MirvokSlot& slot);

// Checks the taken download against its counts (a bad file is deleted,
// "incomplete download"), then installs it. Gives the InstallResult.
base::Result<fw::Json> install_download(const PendingDownload& download, const std::optional<std::string>& kind);

}  // namespace vorel::mirvok
