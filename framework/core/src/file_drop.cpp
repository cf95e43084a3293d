#include "framework/core/file_drop.hpp"

#include <glib.h>

#include "framework/json.hpp"

namespace fw::file_drop {

std::vector<std::string> local_paths(const std::vector<std::string>& uris) {
  std::vector<std::string> paths;
  for (const auto& uri : uris) {
    gchar* host = nullptr;
    gchar* path = g_filename_from_uri(uri.c_str(), &host, nullptr);
    // A file address of another machine names no file here.
    bool local = path && (!host || g_strcmp0(host, "localhost") == 0);
    if (local) paths.emplace_back(path);
    g_free(path);
    g_free(host);
  }
  return paths;
}

namespace {
Json position(double x, double y) { return Json{{"x", x}, {"y", y}}; }
}  // namespace

std::string position_payload(double x, double y) { return Json{{"position", position(x, y)}}.dump(); }

std::string drop_payload(const std::vector<std::string>& paths, double x, double y) {
  // Paths are bytes; one that is not UTF-8 is written with replacement characters.
  return Json{{"paths", paths}, {"position", position(x, y)}}.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace fw::file_drop
