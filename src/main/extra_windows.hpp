// Extra windows: a further window of this process on the panel's host, or a
// second shell process whose window "main" opens such an address.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "src/main/panel_address.hpp"

namespace vorel {

// Keeps A-Z a-z 0-9 _ - in order, at most 48; "vorel-game" when nothing is kept.
std::string clean_window_label(std::string_view label);

// The extra window's preamble (the panel address as the URL parser writes
// it) followed by the injected page script.
std::string extra_init_script(std::string_view panel_href);

enum class AddressVerdict { Ok, NoPanel, BadAddress, ForeignHost };
struct AddressCheck {
  AddressVerdict verdict;
  std::string href;  // the address as the URL parser writes it, when Ok
};
// Accepts only an address that parses as https with a host byte-equal to the panel's host.
AddressCheck check_panel_address(std::string_view address, const base::Result<PanelAddress>& panel);
// The same with the panel address given as text.
AddressCheck check_panel_address(std::string_view address, std::string_view panel_url);

// Starts exe with exactly one argument; not waited for (reaped in the
// background so no zombie stays). Fails with the system's error text.
base::Result<void> start_detached(const std::string& exe, const std::string& argument);

// The path of the running executable; fails with the system's error text.
base::Result<std::string> own_executable_path();

}  // namespace vorel
