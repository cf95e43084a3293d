#include "src/main/startup.hpp"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/app_config.hpp"
#include "framework/app.hpp"
#include "src/main/dispatcher.hpp"
#include "src/main/own_page.hpp"
#include "src/main/setup.hpp"
#include "src/main/title.hpp"
#include "src/signin/signin_shell.hpp"
#include "text/text.hpp"

namespace vorel {

OneShot one_shot_mode(const std::vector<std::string>& argv) {
  bool state = false, signout = false;
  for (const auto& a : argv) {
    state = state || a == "--vorel-signin-state";
    signout = signout || a == "--vorel-signout";
  }
  if (state) return OneShot::SigninState;
  if (signout) return OneShot::Signout;
  return OneShot::None;
}

std::string choose_start_address(const std::vector<std::string>& argv) {
  if (argv.size() < 2) return std::string(PANEL_URL);
  const std::string& candidate = argv[1];
  if (is_panel_host_https(candidate)) return candidate;
  return std::string(PANEL_URL);
}

void set_env_flag_if_absent(const char* name) {
  if (std::getenv(name) != nullptr) return;
  if (setenv(name, "1", 1) != 0) std::abort();
}

std::vector<std::string> read_argv(int argc, char** argv) {
  std::vector<std::string> out;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    if (!text::is_valid_utf8(arg)) {
      std::fprintf(stderr, "command-line argument %d is not valid UTF-8\n", i);
      std::abort();
    }
    out.push_back(std::move(arg));
  }
  return out;
}

namespace {

// The built-in configuration is built on its own thread with an 8 MiB stack.
fw::AppContext build_context_on_big_stack() {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8u * 1024 * 1024);
  fw::AppContext context;
  pthread_t thread;
  int rc = pthread_create(
      &thread, &attr,
      [](void* out) -> void* {
        *static_cast<fw::AppContext*>(out) = vorel::build_app_context();
        return nullptr;
      },
      &context);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", text::os_error_text(rc).c_str());
    std::abort();
  }
  pthread_join(thread, nullptr);
  return context;
}

[[noreturn]] void finish(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  // Worker threads may still sit in blocking jobs: end without unwinding them.
  _exit(code);
}

}  // namespace

void run_shell(int argc, char** argv) {
  fw::AppContext context = build_context_on_big_stack();
  std::vector<std::string> args = read_argv(argc, argv);
  switch (one_shot_mode(args)) {
    case OneShot::SigninState: run_signin_state_mode(); finish(0);
    case OneShot::Signout: finish(run_signout_mode() ? 0 : 2);
    case OneShot::None: break;
  }
  set_env_flag_if_absent("WEBKIT_DISABLE_DMABUF_RENDERER");
  set_env_flag_if_absent("WEBKIT_DISABLE_COMPOSITING_MODE");
  LaunchSettings launch{panel_title_for_locale(), choose_start_address(args)};

  auto app = fw::App::build(std::move(context), dispatch_command, [launch = std::move(launch)](fw::App& app) mutable {
    return setup_shell(app, std::move(launch));
  });
  if (!app) {
    std::fprintf(stderr, "error while running vorel desktop shell: %s\n", app.error().c_str());
    std::abort();
  }
  finish((*app)->run());
}

}  // namespace vorel
