// The built-in configuration: everything the framework is given about the
// application, assembled once at start-up from constants.
#pragma once
#include "config/asset_table.hpp"
#include "framework/context.hpp"

namespace vorel {

// The context with the given asset table (moved into storage of its own).
// Performs no input or output; start-up calls it on a thread of its own.
fw::AppContext build_app_context(config::AssetTable assets);

// The context with this build's embedded page.
fw::AppContext build_app_context();

}  // namespace vorel
