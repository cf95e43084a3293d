#pragma once
#include <string_view>

namespace vorel {
// The injected initialization script: speechBridge, scopeGuard and
// mirvokInstallBridge, each an independent function called at once.
extern const std::string_view BRIDGE_SCRIPT;
}  // namespace vorel
