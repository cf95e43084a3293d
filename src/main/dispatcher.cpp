#include "src/main/dispatcher.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "config/command_catalogue.hpp"
#include "framework/app.hpp"
#include "src/main/commands.hpp"

namespace vorel {

namespace {

enum class Runs { Sync, Task };

struct Row {
  std::string_view name;
  Runs runs;
  void (*handler)(fw::Invoke);
};

constexpr std::array kCommands{
    Row{"tts_available", Runs::Sync, tts_available},
    Row{"tts_speak", Runs::Sync, tts_speak},
    Row{"tts_stop", Runs::Sync, tts_stop},
    Row{"vorel_app_ready", Runs::Sync, vorel_app_ready},
    Row{"vorel_gate_open", Runs::Sync, vorel_gate_open},
    Row{"vorel_gate_show", Runs::Sync, vorel_gate_show},
    Row{"vorel_window_ctl", Runs::Task, vorel_window_ctl},
    Row{"vorel_open_window", Runs::Task, vorel_open_window},
    Row{"vorel_open_app_window", Runs::Sync, vorel_open_app_window},
    Row{"vorel_signin_state", Runs::Sync, vorel_signin_state},
    Row{"vorel_signin_mint", Runs::Task, vorel_signin_mint},
    Row{"vorel_signin_share", Runs::Task, vorel_signin_share},
    Row{"vorel_signin_forget", Runs::Task, vorel_signin_forget},
    Row{"vorel_signin_forget_here", Runs::Task, vorel_signin_forget_here},
    Row{"vorel_update_begin", Runs::Sync, vorel_update_begin},
    Row{"vorel_update_chunk", Runs::Sync, vorel_update_chunk},
    Row{"vorel_update_install", Runs::Sync, vorel_update_install},
    Row{"vorel_mirvok_begin", Runs::Sync, vorel_mirvok_begin},
    Row{"vorel_mirvok_chunk", Runs::Sync, vorel_mirvok_chunk},
    Row{"vorel_mirvok_cancel", Runs::Sync, vorel_mirvok_cancel},
    Row{"vorel_mirvok_install", Runs::Task, vorel_mirvok_install},
    Row{"vorel_mirvok_installed", Runs::Task, vorel_mirvok_installed},
    Row{"vorel_mirvok_launch", Runs::Sync, vorel_mirvok_launch},
};

// Granted to the panel by the configuration but answered by no handler: the
// page gets "not found" for them.
constexpr std::array<std::string_view, 3> kGrantedWithoutHandler{"dorv_devtools", "dorv_private_window",
                                                                 "dorv_set_options"};

// The table and the configuration's list of application commands name the
// same commands: each row once and granted, each granted name a row or
// listed above.
constexpr bool agrees_with_catalogue() {
  auto granted = [](std::string_view name) { return std::ranges::count(config::kAppCommands, name) == 1; };
  auto rows = [](std::string_view name) {
    return std::ranges::count_if(kCommands, [name](const Row& row) { return row.name == name; });
  };
  for (const Row& row : kCommands) {
    if (!granted(row.name) || rows(row.name) != 1) return false;
  }
  for (std::string_view name : kGrantedWithoutHandler) {
    if (!granted(name) || rows(name) != 0) return false;
  }
  return kCommands.size() + kGrantedWithoutHandler.size() == config::kAppCommands.size();
}
static_assert(agrees_with_catalogue(), "the dispatcher's table and config/command_catalogue.hpp disagree");

}  // namespace

bool dispatch_command(fw::Invoke&& call) {
  for (const Row& row : kCommands) {
    if (row.name != call.command) continue;
    if (row.runs == Runs::Sync) {
      row.handler(std::move(call));
    } else {
      fw::App* app = call.app;
      app->runtime().spawn([handler = row.handler, call = std::move(call)]() mutable { handler(std::move(call)); });
    }
    return true;
  }
  return false;
}

}  // namespace vorel
