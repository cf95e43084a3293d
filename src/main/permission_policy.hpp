// The main webview's media and permission policy: WebRTC and media streams
// on; geolocation and camera/microphone granted, without a prompt, while the
// webview shows a page on the panel's host (every start address is on it);
// everything else denied.
// Main thread only (WebKitGTK calls).
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "framework/window.hpp"

namespace vorel {

void enable_media_capture(WebKitWebView* webview);

// Connects the "permission-request" answer, decided against the panel's host.
void connect_permission_request(WebKitWebView* webview);

enum class PermissionKind { Geolocation, UserMedia, Other };

// The decision: allow only geolocation and user media, and only when the
// current page address parses with a host byte-equal to the captured host.
bool allow_permission(const std::optional<std::string>& captured_host, PermissionKind kind,
                      std::optional<std::string_view> current_address);

}  // namespace vorel
