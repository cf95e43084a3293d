#include "base/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "base/os_error.hpp"

extern char** environ;

namespace base {

namespace {

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

// posix_spawn reports exec failures through its return value, so a program
// that cannot run is an error here and not a child that exits 127.
std::expected<pid_t, std::string> start(const Spawn& program) {
  if (program.argv.empty()) return fail(os_error_text(EINVAL));
  std::vector<char*> argv;
  argv.reserve(program.argv.size() + 1);
  for (const auto& a : program.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (int rc = posix_spawn_file_actions_init(&actions)) return fail(os_error_text(rc));
  int rc = 0;
  if (program.null_output) {
    rc = posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  }
  // The child starts with no blocked signals and SIGPIPE at its default,
  // whatever this process set for its own threads.
  posix_spawnattr_t attr;
  if (rc == 0) rc = posix_spawnattr_init(&attr);
  bool have_attr = rc == 0;
  sigset_t none, pipe;
  sigemptyset(&none);
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  if (rc == 0) rc = posix_spawnattr_setsigmask(&attr, &none);
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&attr, &pipe);
  if (rc == 0) rc = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  if (rc == 0) {
    rc = program.search_path ? posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ)
                             : posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
  }
  if (have_attr) posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return fail(os_error_text(rc));
  return pid;
}

// Waits for pid, retrying on signals; -1 with errno set on failure.
int wait_status(pid_t pid, int& status) {
  for (;;) {
    pid_t r = ::waitpid(pid, &status, 0);
    if (r == pid) return 0;
    if (r < 0 && errno == EINTR) continue;
    return -1;
  }
}

}  // namespace

std::expected<void, std::string> start_detached(const Spawn& program) {
  auto pid = start(program);
  if (!pid) return std::unexpected(pid.error());
  try {
    std::thread([p = *pid] {
      int status = 0;
      wait_status(p, status);
    }).detach();
  } catch (const std::system_error&) {
    // No thread to reap it: the child still runs, it only stays a zombie.
  }
  return {};
}

std::expected<int, std::string> run_and_wait(const Spawn& program) {
  auto pid = start(program);
  if (!pid) return std::unexpected(pid.error());
  int status = 0;
  if (wait_status(*pid, status) != 0) return fail(os_error_text(errno));
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return -1;
}

}  // namespace base
