// The application's own page protocol ("<scheme>://localhost/<path>").
#pragma once
#include <webkit2/webkit2.h>

#include <string>

#include "framework/context.hpp"

namespace fw::gtk {

// The path under the scheme that takes page calls.
inline constexpr const char* kInvokePath = "__invoke";

// A stream that owns bytes (for a scheme response).
GInputStream* stream_of(std::string bytes);
// Ends a scheme request with a failure.
void finish_with_error(WebKitURISchemeRequest* request, GIOErrorEnum code, const std::string& message);

// "<scheme>://localhost/__invoke" goes to invoke, which answers true when it
// took the request as a call; every other request is an asset.
void register_page_scheme(WebKitWebContext* context, const char* scheme,
                          std::function<std::optional<Asset>(std::string_view)> assets,
                          std::function<bool(WebKitURISchemeRequest*)> invoke);
}  // namespace fw::gtk
