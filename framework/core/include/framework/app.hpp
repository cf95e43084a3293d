// The application object: the GTK main loop, a state registry, windows by
// label, main-thread hand-off, events, exit, and the async runtime.
#pragma once
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <vector>

#include "base/result.hpp"
#include "framework/context.hpp"
#include "framework/invoke.hpp"
#include "framework/json.hpp"
#include "framework/runtime.hpp"
#include "framework/window.hpp"

namespace fw {

// The program's invoke handler: true when it took the call (and answers it).
using InvokeHandler = std::function<bool(Invoke&&)>;
using SetupHook = std::function<base::Result<void>(App&)>;

class App {
 public:
  // Builds the toolkit application and the event loop; no window yet.
  // Ends the process (abort) when the windowing toolkit cannot start.
  static base::Result<std::unique_ptr<App>> build(AppContext context, InvokeHandler handler, SetupHook setup);
  virtual ~App() = default;

  // Gives the main thread to the event loop; the setup hook runs on its
  // first event. Returns the exit code.
  virtual int run() = 0;

  // State registry (thread-safe).
  template <class T>
  void manage(std::shared_ptr<T> value) {
    std::lock_guard lock(state_mutex_);
    state_[std::type_index(typeid(T))] = std::move(value);
  }
  template <class T>
  std::shared_ptr<T> state() const {
    std::lock_guard lock(state_mutex_);
    auto it = state_.find(std::type_index(typeid(T)));
    if (it == state_.end()) return nullptr;
    return std::any_cast<std::shared_ptr<T>>(it->second);
  }

  // Windows (thread-safe). create_window from another thread is handed to
  // the main thread and waited for.
  virtual std::shared_ptr<Window> window(std::string_view label) const = 0;
  virtual std::vector<std::shared_ptr<Window>> windows() const = 0;
  virtual base::Result<std::shared_ptr<Window>> create_window(WindowConfig config) = 0;

  // Runs fn on the main thread: at once when called there, else handed over
  // and not waited for. Fails once the event loop has ended.
  virtual base::Result<void> run_on_main(std::function<void()> fn) = 0;
  virtual bool on_main_thread() const = 0;

  // Asks the event loop to end with this exit code.
  virtual base::Result<void> exit(int code) = 0;

  // Sends an event to every listening page of every window and to in-process
  // listeners. The payload is JSON text (key order is the caller's).
  virtual base::Result<void> emit(std::string_view event, std::string payload_json) = 0;
  virtual void listen(std::string event, std::function<void(const std::string& payload_json)> fn) = 0;

  virtual Runtime& runtime() = 0;
  virtual const AppContext& context() const = 0;

 protected:
  App() = default;

 private:
  mutable std::mutex state_mutex_;
  std::map<std::type_index, std::any> state_;
};

// The error texts of the framework.
inline constexpr const char* kLoopEnded = "the event loop has ended";
inline constexpr const char* kWindowGone = "the window no longer exists";

}  // namespace fw
