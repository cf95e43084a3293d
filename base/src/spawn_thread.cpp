#include "base/spawn_thread.hpp"

#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <system_error>
#include <thread>

namespace base {

void spawn_detached_or_abort(std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
  } catch (const std::system_error&) {
    constexpr std::string_view message = "failed to spawn thread\n";
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, message.data(), message.size());
    std::abort();
  }
}

}  // namespace base
