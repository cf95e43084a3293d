// Takes over the downloads of a web context: WebKit would otherwise save
// whatever any page or frame downloads, silently, replacing files.
#pragma once
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>

#include "framework/core/refusal_log.hpp"

namespace fw::gtk {

// keep(view, request_uri) decides, when a download starts, whether it goes
// on; every other download is cancelled before a byte is written, with a
// line in log. A kept download goes to the download folder under a name
// that replaces no file. log must outlive the connection; the result is
// the handler to disconnect (main thread).
using KeepDownload = std::function<bool(WebKitWebView* view, std::string_view request_uri)>;
gulong take_downloads(WebKitWebContext* context, KeepDownload keep, RefusalLog& log);

}  // namespace fw::gtk
