// Where the sign-in directory lies. The name is shared with the platform's
// other desktop programs of the user. Pure apart from environment reads.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/unique_fd.hpp"

namespace shared_signin {

// The sign-in directory. A computed one may lie in the shared temporary
// directory under a name that any local user can compute, so it is used only
// when it is a real directory of this user that others cannot write. One that
// the user named (VOREL_SIGNIN_DIR) is used as it is, links and all.
struct SigninDir {
  std::string path;
  bool chosen = false;  // named by the user: not checked

  SigninDir() = default;
  SigninDir(std::string p, bool chosen_by_user = false) : path(std::move(p)), chosen(chosen_by_user) {}
  SigninDir(const char* p) : path(p) {}
  bool operator==(const SigninDir&) const = default;
};

// VOREL_SIGNIN_DIR when set and not empty (chosen); else XDG_RUNTIME_DIR
// (when not empty) or the temporary directory (TMPDIR when not empty, else
// /tmp), joined with "vorel-signin-" and the hash of HOME. Computed afresh at
// every call.
SigninDir signin_dir();

// Opens the directory for the lock and stamp files, which are then reached
// relative to the descriptor. create: make it and its parents first (itself
// 0700). make_private: set its mode to 0700 (the lock does so every time; a
// failure is ignored). A computed directory is refused when it is a link,
// belongs to another user, or others can write it.
base::Result<base::UniqueFd> open_signin_dir(const SigninDir& dir, bool make_private, bool create);

// Low 32 bits of 64-bit FNV-1a over the bytes.
std::uint32_t signin_dir_hash(std::string_view bytes);
// "vorel-signin-" + 8 lower-case hex digits; no HOME hashes no bytes.
std::string signin_dir_name(std::optional<std::string_view> home);

// Joins like a path: an empty base gives the name alone, no doubled slash.
std::string join_path(std::string_view base, std::string_view name);

}  // namespace shared_signin
