// The names behind the access tables: the application's own commands and the
// framework's core plugins with their commands. Constant data only.
#pragma once
#include <span>
#include <string_view>

namespace vorel::config {

// The manifest key of the application's own commands.
inline constexpr std::string_view kAppManifest = "__app-acl__";
// The manifest whose default set gathers the core plugins' default sets.
inline constexpr std::string_view kCoreManifest = "core";

// All application commands, granted whole.
std::span<const std::string_view> app_commands();

struct CorePlugin {
  std::string_view name;                        // "window": manifest "core:window"
  std::span<const std::string_view> defaults;   // the default set, in its order
  std::span<const std::string_view> others;     // named in the manifest, granted nowhere
};

// The nine core plugins, in the order the core default set lists them.
std::span<const CorePlugin> core_plugins();

}  // namespace vorel::config
