// Starting an installed program by path, after a light test that the path
// belongs to the platform. Any thread.
#pragma once
#include <string_view>

#include "base/result.hpp"

namespace vorel::mirvok {

// Strips the quotes, tests the brand words, checks that the path exists and
// starts it detached with no arguments: "not a Vorel program",
// "not installed" or the system's error text.
base::Result<void> launch_program(std::string_view path);

}  // namespace vorel::mirvok
