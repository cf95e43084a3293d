// Child processes started from argv arrays, never through a shell. Every
// function here may run on any thread.
#pragma once
#include <expected>
#include <string>
#include <vector>

namespace base {

struct Spawn {
  std::vector<std::string> argv;  // argv[0] names the program
  bool search_path = false;       // look argv[0] up on PATH (names only)
  bool null_output = false;       // stdout and stderr to /dev/null
};

// Starts the program and does not wait for it; a reaper thread collects its
// exit status so that it never lingers as a zombie. Fails with the system's
// error text when it cannot be started (exec errors included).
std::expected<void, std::string> start_detached(const Spawn& program);

// Starts the program with inherited streams and waits for it. Gives the exit
// status, or -1 when a signal ended it.
std::expected<int, std::string> run_and_wait(const Spawn& program);

}  // namespace base
