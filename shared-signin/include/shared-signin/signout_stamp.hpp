// The sign-out stamp "signed-out-at" in the sign-in directory: decimal
// milliseconds and a line feed, polled by every running program of the user.
// Safe on any thread.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shared-signin/signin_dir.hpp"

namespace shared_signin {

// An optional sign and one or more digits, within the signed 64-bit range.
std::optional<std::int64_t> parse_stamp_number(std::string_view text);

// The stored stamp; 0 when missing, unreadable or not a number.
std::int64_t read_signed_out_at(const SigninDir& dir);

// Writes max(now, stored + 1) (the addition wraps); failures are ignored.
// Called with the device lock held.
void renew_signed_out_at(const SigninDir& dir);

}  // namespace shared_signin
