/*
 * Edits POSIX paths as plain text and answers path commands that arrive as a name with JSON
 * arguments. The control path starts in run, which checks the arguments through text_of and
 * texts_of and then hands them to one of the path functions. Both join and resolve finish in
 * normalize, so their results carry no "." segments or doubled slashes. The disk is not consulted
 * about the paths given; resolve reads the working directory, and directory asks GLib or /proc
 * where the known places are.
 */
#include "framework/core/path_service.hpp"

#include <glib.h>
#include <unistd.h>

#include <climits>

namespace fw::path {

// Symbolic links are not followed, so "a/link/.." becomes "a" wherever link points. "/a/./b//../c"
// keeps a and b, drops b again at "..", and gives "/a/c". A trailing slash is lost.
std::string normalize(std::string_view p) {
  if (p.empty()) return ".";
  bool absolute = p.front() == '/';
  // Views into p, which outlives them; the text is copied when the result is built.
  std::vector<std::string_view> out;
  std::size_t i = 0;
  // The last segment sets j to p.size() and so i to p.size() + 1, which ends the loop. With "a/"
  // there is one more round at i == p.size(), whose empty segment is skipped.
  while (i <= p.size()) {
    std::size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    std::string_view seg = p.substr(i, j - i);
    if (seg == "..") {
      // A ".." removes the segment before it unless that is itself a kept "..", so "a/../.." gives
      // "..". At the root of an absolute path it is dropped: "/../a" gives "/a".
      if (!out.empty() && out.back() != "..")
        out.pop_back();
      else if (!absolute)
        out.push_back(seg);
    } else if (!seg.empty() && seg != ".") {
      out.push_back(seg);
    }
    i = j + 1;
  }
  std::string result = absolute ? "/" : "";
  for (std::size_t k = 0; k < out.size(); ++k) {
    if (k) result += '/';
    result += out[k];
  }
  // A relative path whose segments cancel out, such as "a/..", ends up here; an absolute one still
  // has its "/".
  if (result.empty()) return ".";
  return result;
}

// A later absolute part does not restart the path: "/a" and "/b" become "/a//b" and then "/a/b",
// where resolve would give "/b". With no parts, or only empty ones, the result is ".".
std::string join(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return normalize(joined);
}

// Walks from the last part back to the nearest absolute one and ignores what stands before it. For
// "/a", "b", "../c" current grows from "../c" to "b/../c" to "/a/b/../c", which normalizes to
// "/a/c".
std::string resolve(const std::vector<std::string>& parts) {
  std::string current;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    if (it->empty()) continue;
    current = current.empty() ? *it : *it + "/" + current;
    if (is_absolute(*it)) return normalize(current);
  }
  // Reached when no part was absolute. getcwd can fail, for instance after the directory was
  // removed, and "/" then serves as the base; the doubled slash this makes is collapsed by
  // normalize.
  char cwd[PATH_MAX];
  std::string base = getcwd(cwd, sizeof cwd) ? cwd : "/";
  return normalize(current.empty() ? base : base + "/" + current);
}

// Trailing slashes go first, so "/a/b/" gives "/a". A path without a slash gives "." and "/" stays
// "/". Inner "." and ".." segments are left as they are.
std::string dirname(std::string_view p) {
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  auto slash = p.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(p.substr(0, slash));
}

// drop_ext is compared as a plain suffix, so it must include the dot: "a.txt" without ".txt" is
// "a". The name has to be longer than the suffix, so a file called ".txt" keeps its name. For "/"
// the result is empty.
std::string basename(std::string_view p, std::string_view drop_ext) {
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  auto slash = p.rfind('/');
  std::string base(slash == std::string_view::npos ? p : p.substr(slash + 1));
  if (!drop_ext.empty() && base.size() > drop_ext.size() && base.ends_with(drop_ext)) {
    base.resize(base.size() - drop_ext.size());
  }
  return base;
}

// The extension comes back without its dot: "a.tar.gz" gives "gz". A name whose only dot is the
// first character, such as ".bashrc", has none.
std::string extname(std::string_view p) {
  std::string base = basename(p);
  auto dot = base.rfind('.');
  if (dot == std::string::npos || dot == 0) return "";
  return base.substr(dot + 1);
}

bool is_absolute(std::string_view p) { return !p.empty() && p.front() == '/'; }

base::Result<std::string> directory(std::string_view name, const Identity& id) {
  // GLib returns null for a special directory that is not configured, which becomes an error here.
  // The text belongs to GLib, so it is copied and not freed.
  auto user = [](GUserDirectory d) -> base::Result<std::string> {
    const char* dir = g_get_user_special_dir(d);
    if (!dir) return base::fail("that directory is not set for this user");
    return std::string(dir);
  };
  // Only builds the path; nothing here creates the directory.
  auto app = [&](const char* base) { return std::string(base) + "/" + id.identifier; };
  if (name == "home") return std::string(g_get_home_dir());
  if (name == "config") return std::string(g_get_user_config_dir());
  if (name == "data" || name == "local_data") return std::string(g_get_user_data_dir());
  if (name == "cache") return std::string(g_get_user_cache_dir());
  if (name == "temp") return std::string(g_get_tmp_dir());
  if (name == "runtime") return std::string(g_get_user_runtime_dir());
  if (name == "app_config") return app(g_get_user_config_dir());
  if (name == "app_data" || name == "app_local_data") return app(g_get_user_data_dir());
  if (name == "app_cache") return app(g_get_user_cache_dir());
  if (name == "app_log") return app(g_get_user_cache_dir()) + "/logs";
  if (name == "desktop") return user(G_USER_DIRECTORY_DESKTOP);
  if (name == "document") return user(G_USER_DIRECTORY_DOCUMENTS);
  if (name == "download") return user(G_USER_DIRECTORY_DOWNLOAD);
  if (name == "audio") return user(G_USER_DIRECTORY_MUSIC);
  if (name == "picture") return user(G_USER_DIRECTORY_PICTURES);
  if (name == "public") return user(G_USER_DIRECTORY_PUBLIC_SHARE);
  if (name == "template") return user(G_USER_DIRECTORY_TEMPLATES);
  if (name == "video") return user(G_USER_DIRECTORY_VIDEOS);
  if (name == "font") return std::string(g_get_user_data_dir()) + "/fonts";
  if (name == "executable") return std::string(g_get_home_dir()) + "/.local/bin";
  if (name == "resource") {
    char exe[PATH_MAX];
    // readlink does not end the text with a zero byte, so the view below takes its length from n.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return base::fail("the program's own path is unknown");
    return dirname(std::string_view(exe, static_cast<std::size_t>(n)));
  }
  return base::fail("unknown directory `" + std::string(name) + "`");
}

namespace {
base::Result<std::string> text_of(const Json& args, const char* key) {
  // The order matters: contains must come before the subscript, because subscripting a const Json
  // with a missing key is undefined.
  if (!args.is_object() || !args.contains(key) || !args[key].is_string()) {
    return base::fail(std::string("expected a text under `") + key + "`");
  }
  return args[key].get<std::string>();
}
base::Result<std::vector<std::string>> texts_of(const Json& args, const char* key) {
  if (!args.is_object() || !args.contains(key) || !args[key].is_array()) {
    return base::fail(std::string("expected a list of texts under `") + key + "`");
  }
  std::vector<std::string> out;
  for (const auto& v : args[key]) {
    // One element of another type fails the whole list; nothing is converted to text.
    if (!v.is_string()) return base::fail(std::string("expected a list of texts under `") + key + "`");
    out.push_back(v.get<std::string>());
  }
  return out;
}
}  // namespace

base::Result<Json> run(std::string_view command, const Json& args, const Identity& identity) {
  if (command == "resolve_directory") {
    auto name = text_of(args, "directory");
    if (!name) return base::fail(name.error());
    auto dir = directory(*name, identity);
    if (!dir) return base::fail(dir.error());
    // The extra path is appended even when it is absolute: "/d" with "/x" gives "/d/x". A "path"
    // that is not a text is ignored.
    if (args.contains("path") && args["path"].is_string()) return join({*dir, args["path"].get<std::string>()});
    return *dir;
  }
  if (command == "resolve" || command == "join") {
    auto parts = texts_of(args, "paths");
    if (!parts) return base::fail(parts.error());
    return command == "resolve" ? resolve(*parts) : join(*parts);
  }
  // The remaining commands share this argument, so an unknown command without a "path" reports the
  // missing text and not the unknown name.
  auto p = text_of(args, "path");
  if (!p) return base::fail(p.error());
  if (command == "normalize") return normalize(*p);
  if (command == "dirname") return dirname(*p);
  if (command == "extname") return extname(*p);
  if (command == "is_absolute") return is_absolute(*p);
  if (command == "basename") {
    std::string ext = args.contains("ext") && args["ext"].is_string() ? args["ext"].get<std::string>() : "";
    return basename(*p, ext);
  }
  return base::fail("unknown path command");
}

}  // namespace fw::path
