// The application's own page protocol ("<scheme>://localhost/<path>").
#pragma once
#include <webkit2/webkit2.h>

#include "framework/context.hpp"

namespace fw::gtk {
// "<scheme>://localhost/__invoke" goes to invoke; every other path is an asset.
void register_page_scheme(WebKitWebContext* context, const char* scheme,
                          std::function<std::optional<Asset>(std::string_view)> assets,
                          std::function<void(WebKitURISchemeRequest*)> invoke);
}
