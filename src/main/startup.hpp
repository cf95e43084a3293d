// Start-up: the command line, the environment switches, the start address.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace vorel {

struct LaunchSettings {
  std::string title;
  std::string start_address;
};

enum class OneShot { None, SigninState, Signout };

// Whole-argument match over every element, the program name included;
// "--vorel-signin-state" wins over "--vorel-signout".
OneShot one_shot_mode(const std::vector<std::string>& argv);

// The first argument when it is https on PANEL_URL's host, as written; else PANEL_URL.
std::string choose_start_address(const std::vector<std::string>& argv);

// Sets name to "1" unless the environment has it (any value, empty included).
void set_env_flag_if_absent(const char* name);

// The process's argument list; aborts when an element is not UTF-8.
std::vector<std::string> read_argv(int argc, char** argv);

[[noreturn]] void run_shell(int argc, char** argv);

}  // namespace vorel
