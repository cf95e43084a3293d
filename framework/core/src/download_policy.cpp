#include "framework/core/download_policy.hpp"

#include "framework/core/bridge_gate.hpp"

namespace fw::downloads {

bool from_shown_page(std::string_view request_uri, std::string_view committed) {
  if (committed.empty()) return false;
  constexpr std::string_view blob = "blob:";
  std::string_view address = request_uri;
  if (address.starts_with(blob)) address.remove_prefix(blob.size());
  // Only addresses with a host have an origin that can be the page's:
  // "blob:null/..." (an opaque creator), data: and about: have none.
  if (!address.contains("://")) return false;
  return same_origin(address, committed);
}

std::string plain_file_name(std::string_view suggested) {
  if (auto slash = suggested.rfind('/'); slash != std::string_view::npos) suggested.remove_prefix(slash + 1);
  if (suggested.empty() || suggested == "." || suggested == "..") return "download";
  return std::string(suggested);
}

std::string folder(std::optional<std::string_view> xdg_download, std::string_view home) {
  auto trimmed = [](std::string_view p) {
    while (p.size() > 1 && p.ends_with('/')) p.remove_suffix(1);
    return p;
  };
  if (xdg_download && !xdg_download->empty() && trimmed(*xdg_download) != trimmed(home)) {
    return std::string(*xdg_download);
  }
  std::string out(trimmed(home));
  if (!out.ends_with('/')) out += '/';
  return out + "Downloads";
}

std::optional<std::string> free_path(std::string_view folder, std::string_view name,
                                     const std::function<bool(const std::string&)>& taken) {
  std::string base(folder);
  if (!base.ends_with('/')) base += '/';
  std::string first = base + std::string(name);
  if (!taken(first)) return first;
  // The number goes before the last extension only ("a.tar (1).gz");
  // a leading dot starts a name, not an extension.
  std::size_t dot = name.rfind('.');
  if (dot == 0 || dot == std::string_view::npos) dot = name.size();
  std::string_view stem = name.substr(0, dot);
  std::string_view ext = name.substr(dot);
  for (int n = 1; n <= 9999; ++n) {
    std::string path = base;
    path.append(stem).append(" (").append(std::to_string(n)).append(")").append(ext);
    if (!taken(path)) return path;
  }
  return std::nullopt;
}

}  // namespace fw::downloads
