// The system's error text: the C library's message for an error number and
// " (os error N)". Any thread.
#pragma once
#include <string>

namespace base {

std::string os_error_text(int errnum);

}  // namespace base
