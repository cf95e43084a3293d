// The setup hook: shared state, the sign-in hand-off, the window "main".
#pragma once
#include <string>

#include "framework/app.hpp"
#include "src/main/startup.hpp"

namespace vorel {

// Empty, or two bytes lower-cased from LC_ALL, LC_MESSAGES, LANG.
std::string boot_language();

// The preamble lines and the injected page script.
std::string main_init_script(std::string_view start_address, std::string_view boot_lang);

// The first address's window address: a web address as the URL parser
// writes it when it begins "http", else the embedded page.
fw::WindowAddress main_window_address(const std::string& first_address);

base::Result<void> setup_shell(fw::App& app, LaunchSettings launch);

}  // namespace vorel
