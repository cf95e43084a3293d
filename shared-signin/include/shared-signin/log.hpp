// The sign-in log: one line per event on standard error. Never pass a token
// or a record's secret. Safe on any thread (one write per line).
#pragma once
#include <string_view>

namespace shared_signin {

// Writes "[vorel-signin] " + message + "\n".
void signin_log(std::string_view message);

}  // namespace shared_signin
