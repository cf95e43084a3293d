#include "shared-signin/src/signin_dir.hpp"

#include <cstdio>
#include <cstdlib>

#include "text/text.hpp"

namespace shared_signin {

std::uint32_t signin_dir_hash(std::string_view bytes) {
  std::uint32_t hash = 0x84222325u;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 0x1b3u;
  }
  return hash;
}

std::string signin_dir_name(std::optional<std::string_view> home) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", signin_dir_hash(home.value_or(std::string_view{})));
  return std::string("vorel-signin-") + hex;
}

std::string join_path(std::string_view base, std::string_view name) {
  if (base.empty()) return std::string(name);
  if (name.starts_with('/')) return std::string(name);
  std::string out(base);
  if (!out.ends_with('/')) out += '/';
  out += name;
  return out;
}

std::string signin_dir() {
  if (const char* fixed = std::getenv("VOREL_SIGNIN_DIR"); fixed && *fixed) return fixed;
  std::string base;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    base = runtime;
  } else if (const char* tmp = std::getenv("TMPDIR")) {
    base = tmp;
  } else {
    base = "/tmp";
  }
  auto home = text::env_text("HOME");
  return join_path(base, signin_dir_name(home ? std::optional<std::string_view>(*home) : std::nullopt));
}

}  // namespace shared_signin
