// Where the sign-in directory lies. The name is shared with the platform's
// other desktop programs of the user. Pure apart from environment reads.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace shared_signin {

// VOREL_SIGNIN_DIR when set and not empty; else XDG_RUNTIME_DIR (when not
// empty) or the temporary directory, joined with "vorel-signin-" and the hash
// of HOME. Computed afresh at every call.
std::string signin_dir();

// Low 32 bits of 64-bit FNV-1a over the bytes.
std::uint32_t signin_dir_hash(std::string_view bytes);
// "vorel-signin-" + 8 lower-case hex digits; no HOME hashes no bytes.
std::string signin_dir_name(std::optional<std::string_view> home);

// Joins like a path: an empty base gives the name alone, no doubled slash.
std::string join_path(std::string_view base, std::string_view name);

}  // namespace shared_signin
