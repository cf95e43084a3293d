// The application's own page protocol ("<scheme>://localhost/<path>").
#pragma once
#include <webkit2/webkit2.h>

#include "framework/context.hpp"

namespace fw::gtk {
void register_page_scheme(WebKitWebContext* context, const char* scheme,
                          std::function<std::optional<Asset>(std::string_view)> assets);
}
