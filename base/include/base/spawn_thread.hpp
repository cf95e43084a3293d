// Threads that must exist for the program to go on. Any thread.
#pragma once
#include <functional>

namespace base {

// Starts body on a new detached thread (default stack, no name). When the
// system cannot start one, writes "failed to spawn thread" to standard error
// and ends the process at once (abort).
void spawn_detached_or_abort(std::function<void()> body);

}  // namespace base
