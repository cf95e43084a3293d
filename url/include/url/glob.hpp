// Window-label globs: "*" is any run of characters (also none); every other
// character must be equal, letter case included.
#pragma once
#include <string_view>

namespace url {
bool glob_match(std::string_view pattern, std::string_view text);
}
