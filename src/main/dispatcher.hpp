#pragma once
#include "framework/invoke.hpp"

namespace vorel {

// The program's invoke handler: true when the name is one of its commands
// (the call is then answered by that command), false otherwise.
// Main thread; task commands go to the runtime's workers.
bool dispatch_command(fw::Invoke&& call);

}  // namespace vorel
