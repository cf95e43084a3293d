#include "base/os_error.hpp"

#include <cstring>

namespace base {

std::string os_error_text(int errnum) {
  char buf[256];
  const char* msg = strerror_r(errnum, buf, sizeof buf);  // GNU variant
  return std::string(msg) + " (os error " + std::to_string(errnum) + ")";
}

}  // namespace base
