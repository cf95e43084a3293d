// The names behind the access tables: the application's own commands and the
// framework's core plugins with their commands. Constant data only.
#pragma once
#include <array>
#include <span>
#include <string_view>

namespace vorel::config {

// The manifest key of the application's own commands.
inline constexpr std::string_view kAppManifest = "__app-acl__";
// The manifest whose default set gathers the core plugins' default sets.
inline constexpr std::string_view kCoreManifest = "core";

// All application commands, granted whole. The shell's dispatcher checks at
// build time that its table answers exactly these (less the unanswered ones
// it names), so the two lists cannot drift apart.
inline constexpr std::array<std::string_view, 26> kAppCommands = {
    "dorv_devtools",
    "dorv_private_window",
    "dorv_set_options",
    "tts_available",
    "tts_speak",
    "tts_stop",
    "vorel_app_ready",
    "vorel_gate_open",
    "vorel_gate_show",
    "vorel_window_ctl",
    "vorel_open_window",
    "vorel_open_app_window",
    "vorel_signin_state",
    "vorel_signin_mint",
    "vorel_signin_share",
    "vorel_signin_forget",
    "vorel_signin_forget_here",
    "vorel_update_begin",
    "vorel_update_chunk",
    "vorel_update_install",
    "vorel_mirvok_begin",
    "vorel_mirvok_chunk",
    "vorel_mirvok_cancel",
    "vorel_mirvok_install",
    "vorel_mirvok_installed",
    "vorel_mirvok_launch",
};
inline constexpr std::span<const std::string_view> app_commands() { return kAppCommands; }

struct CorePlugin {
  std::string_view name;                       // "window": manifest "core:window"
  std::span<const std::string_view> defaults;  // the default set, in its order
  std::span<const std::string_view> others;    // named in the manifest, granted nowhere
};

// The nine core plugins, in the order the core default set lists them.
std::span<const CorePlugin> core_plugins();

}  // namespace vorel::config
