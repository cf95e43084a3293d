// The own-page guard: only the window "main" showing an https page on the
// panel address's host. May run on any thread (reading the address waits for
// the main thread when called elsewhere).
#pragma once
#include <string_view>

#include "framework/window.hpp"
#include "src/main/panel_address.hpp"

namespace vorel {

bool is_own_page(const fw::Window& window);

// True when address parses as https with host equal to PANEL_URL's host.
bool is_panel_host_https(std::string_view address);

}  // namespace vorel
