#include "shared-signin/signin_dir.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "base/private_dir.hpp"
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

SigninDir signin_dir() {
  if (const char* fixed = std::getenv("VOREL_SIGNIN_DIR"); fixed && *fixed) return SigninDir(fixed, true);
  std::string parent;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    parent = runtime;
  } else {
    parent = base::temp_dir().native();
  }
  auto home = text::env_text("HOME");
  return SigninDir(join_path(parent, signin_dir_name(home ? std::optional<std::string_view>(*home) : std::nullopt)));
}

namespace {

std::string refusal_text(base::DirRefusal why) {
  using base::DirRefusal;
  switch (why) {
    case DirRefusal::link: return "sign-in directory is a symbolic link";
    case DirRefusal::not_directory: return "sign-in directory is not a directory";
    case DirRefusal::not_ours: return "sign-in directory belongs to another user";
    case DirRefusal::open_to_others: return "sign-in directory is writable by others";
    case DirRefusal::none: break;
  }
  return "sign-in directory is not usable";
}

}  // namespace

base::Result<base::UniqueFd> open_signin_dir(const SigninDir& dir, bool make_private, bool create) {
  using base::Tighten;
  auto fd = dir.chosen ? base::open_chosen_dir(dir.path, create)
                       : base::open_private_dir(dir.path, make_private ? Tighten::always : Tighten::never, create);
  if (!fd) {
    if (fd.error().os_errno != 0) return base::fail(text::os_error_text(fd.error().os_errno));
    return base::fail(refusal_text(fd.error().refusal));
  }
  if (dir.chosen && make_private) (void)::fchmod(fd->get(), 0700);
  return std::move(*fd);
}

}  // namespace shared_signin
