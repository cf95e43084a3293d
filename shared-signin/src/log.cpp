/*
 * Writes one prefixed line to standard error, resuming after short writes and interrupts; any
 * other failure silently drops the rest of the line.
 */
#include "shared-signin/log.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace shared_signin {

void signin_log(std::string_view message) {
  std::string line = "[vorel-signin] ";
  line += message;
  line += '\n';
  std::size_t done = 0;
  while (done < line.size()) {
    ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace shared_signin
