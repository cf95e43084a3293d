#include "src/mirvok/installed.hpp"

#include <dirent.h>

#include <cerrno>
#include <filesystem>

#include "src/main/commands.hpp"
#include "src/mirvok/install.hpp"
#include "text/text.hpp"

namespace vorel::mirvok {

std::string app_name(std::string_view key) {
  constexpr std::string_view suffix = ".AppImage";
  while (key.ends_with(suffix)) key.remove_suffix(suffix.size());
  return std::string(key);
}

std::string app_version(std::string_view key) {
  auto is_piece_char = [](char c) { return (c >= '0' && c <= '9') || c == '.'; };
  std::size_t i = 0;
  while (i < key.size()) {
    if (!is_piece_char(key[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < key.size() && is_piece_char(key[end])) ++end;
    std::string_view piece = key.substr(i, end - i);
    if (piece.front() != '.' && piece.find('.') != std::string_view::npos) {
      auto first = piece.find_first_not_of('.');
      auto last = piece.find_last_not_of('.');
      return std::string(piece.substr(first, last - first + 1));
    }
    i = end;
  }
  return {};
}

fw::Json run_list_installed_job() {
  fw::Json apps = fw::Json::array();
  auto folder = applications_dir();
  if (!folder) return apps;
  DIR* dir = ::opendir(folder->c_str());
  if (!dir) return apps;
  for (;;) {
    errno = 0;
    dirent* entry = ::readdir(dir);
    if (!entry) break;  // the end, or a read error: keep what was gathered
    std::string_view raw = entry->d_name;
    if (raw == "." || raw == "..") continue;
    std::string key = text::lossy_utf8(raw);
    if (!text::ascii_lower(key).ends_with(".appimage")) continue;
    apps.push_back(fw::Json{{"key", key},
                            {"location", text::lossy_utf8((*folder / std::string(raw)).native())},
                            {"name", app_name(key)},
                            {"version", app_version(key)}});
  }
  ::closedir(dir);
  return apps;
}

}  // namespace vorel::mirvok

namespace vorel {

// Task: the listing runs on the blocking pool.
void vorel_mirvok_installed(fw::Invoke call) {
  if (!call.app) return call.reject("application handle missing");
  auto apps = call.app->runtime().blocking([] { return mirvok::run_list_installed_job(); });
  if (!apps) return call.reject(apps.error());
  call.resolve(*apps);
}

}  // namespace vorel
