// The framework's path commands: pure text work on POSIX paths, plus the
// user's well-known directories. Thread-safe.
#pragma once
#include <string>
#include <vector>

#include "base/result.hpp"
#include "framework/context.hpp"
#include "framework/json.hpp"

namespace fw::path {

// The lexical normal form: "." and ".." resolved, repeated "/" joined.
std::string normalize(std::string_view p);
std::string join(const std::vector<std::string>& parts);
// Relative parts are taken against the current directory.
std::string resolve(const std::vector<std::string>& parts);
std::string dirname(std::string_view p);
std::string basename(std::string_view p, std::string_view drop_ext = {});
std::string extname(std::string_view p);
bool is_absolute(std::string_view p);

// A well-known directory by name ("home", "config", "app_data", "temp", ...).
base::Result<std::string> directory(std::string_view name, const Identity& identity);

// Runs "plugin:path|<command>" with its arguments.
base::Result<Json> run(std::string_view command, const Json& args, const Identity& identity);

}  // namespace fw::path
