// The framework's native file drop on a webview: a drag that carries files
// is taken before WebKit sees it, so the page gets no DOM drag events for
// it; the window's pages learn of it through the framework's drag events
// (framework/core/file_drop.hpp). Other drags (text, links) reach the page.
#pragma once
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace fw::gtk {

using DropEmit = std::function<void(const char* event, const std::string& payload_json)>;

// Main thread, right after the webview is made: the handlers must be
// connected before the window's first drag.
void take_file_drops(WebKitWebView* webview, DropEmit emit);

}  // namespace fw::gtk
