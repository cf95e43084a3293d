// The application's own page protocol ("<scheme>://<host>/<path>", both
// named in framework/names.hpp).
#pragma once
#include <webkit2/webkit2.h>

#include <string>

#include "framework/context.hpp"

namespace fw::gtk {

// A stream that owns bytes (for a scheme response).
GInputStream* stream_of(std::string bytes);
// Ends a scheme request with a failure.
void finish_with_error(WebKitURISchemeRequest* request, GIOErrorEnum code, const std::string& message);

// The call path (names::kInvokePath) goes to invoke, which answers true when it
// took the request as a call; every other request is an asset.
void register_page_scheme(WebKitWebContext* context, const char* scheme,
                          std::function<std::optional<Asset>(std::string_view)> assets,
                          std::function<bool(WebKitURISchemeRequest*)> invoke);
}  // namespace fw::gtk
