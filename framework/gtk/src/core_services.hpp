// The framework's own commands ("plugin:<plugin>|<command>"), kept as a
// name-to-handler table apart from the app class. Main thread.
#pragma once
#include "gtk_app.hpp"

namespace fw::gtk {

// Answers a core command that passed the access test; granted commands this
// framework does not provide are refused with "{key}: not available in this
// shell". True when the call was answered (always, today).
bool core_service(GtkApp& app, WebWindow& caller, Invoke& call);

}  // namespace fw::gtk
