// The framework's native file drop: which dropped items are local files,
// and the events that tell a window's pages about a drag of files.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace fw::file_drop {

// The events' names are names::kDragEnter, kDragOver, kDragDrop and
// kDragLeave (framework/names.hpp).

// The local paths of the file: addresses among the dropped ones, in order;
// other addresses are left out.
std::vector<std::string> local_paths(const std::vector<std::string>& uris);

// Payloads (JSON text): {"position": {"x", "y"}} for enter and over,
// {"paths": [...], "position": {...}} for a drop, null for leave. The
// position is in logical pixels from the webview's top-left corner.
std::string position_payload(double x, double y);
std::string drop_payload(const std::vector<std::string>& paths, double x, double y);

}  // namespace fw::file_drop
