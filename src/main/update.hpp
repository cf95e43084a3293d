// The shell's own update: progress events while the page pushes the
// installer, then the installer started detached and the shell ended 0.9 s
// later. Any thread unless noted.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/child_process.hpp"
#include "base/result.hpp"
#include "framework/app.hpp"
#include "src/main/download_slot.hpp"

namespace vorel {

inline constexpr const char* kUpdateProgressEvent = "vorel://update-progress";

// -1 when total is 0, else received/total as a percentage rounded half away
// from zero and capped at 100.
std::int32_t update_percent(std::uint64_t received, std::uint64_t total);
// {"received":..,"total":..,"percent":..} in that key order.
std::string update_progress_json(std::uint64_t received, std::uint64_t total);
// Sends the progress event application-wide; a failure to send is ignored.
void emit_update_progress(fw::App& app, std::uint64_t received, std::uint64_t total);

// How an update is installed, chosen by its file name (ASCII case ignored).
enum class UpdateKind {
  setup,     // .exe or .msi: run with "/S", "/UPDATE", "/R"
  appimage,  // made 0755 and run with no argument
  other,     // handed to "xdg-open"
};
UpdateKind update_kind(const std::filesystem::path& path);
// The program to start for it, with its output to the null device.
base::Spawn update_installer(const std::filesystem::path& path, UpdateKind kind);

// Checks the slot's download against its counts and starts its installer.
// Gives the installer's path. The slot keeps its record.
base::Result<std::filesystem::path> start_update_installer(UpdateSlot& slot);

// Body of the detached thread that ends the application after an update
// install; app must outlive it (the application handle does).
void delayed_exit_thread(fw::App* app);

}  // namespace vorel
