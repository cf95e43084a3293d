// The session hand-off address and its pieces. Pure; safe on any thread.
#pragma once
#include <string>
#include <string_view>

namespace shared_signin {

// Bytes other than A-Z a-z 0-9 - . _ ~ become %XX (upper-case hex).
std::string percent_encode_component(std::string_view text);

// The path, query and fragment of an address, beginning with exactly one "/".
std::string normalize_next_path(std::string_view address);

// origin (the platform web origin) + "/api/sso/session?ticket=" + encoded
// ticket + "&next=" + encoded path.
std::string session_handoff_url(std::string_view ticket, std::string_view next_path, std::string_view origin);

}  // namespace shared_signin
