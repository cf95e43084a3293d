// Stand-ins for the framework's application and windows, for unit tests of
// command handlers that need no display. Every call is recorded.
#pragma once
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/app.hpp"

namespace fwtest {

// Captures the one answer of a call; wait() blocks until it arrives.
class Answer : public fw::Reply::Sink {
 public:
  // May be called from another thread than the waiting test. A second answer overwrites the first
  // but raises the count, so a test can prove that a handler answered exactly once.
  void settle(bool ok, std::string text) override {
    std::lock_guard lock(mutex_);
    ++count_;
    ok_ = ok;
    text_ = std::move(text);
    cv_.notify_all();
  }
  // Gives false when no answer came within the limit. The predicate is tested before sleeping, so
  // an answer that arrived earlier is not missed and a spurious wake-up does not end the wait.
  bool wait(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, limit, [&] { return count_ > 0; });
  }
  // False before any answer as well as after a rejection, so wait() has to come first.
  bool ok() {
    std::lock_guard l(mutex_);
    return ok_;
  }
  // The resolved JSON text, or the rejection text.
  std::string text() {
    std::lock_guard l(mutex_);
    return text_;
  }
  int count() {
    std::lock_guard l(mutex_);
    return count_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int count_ = 0;
  bool ok_ = false;
  std::string text_;
};

// Turns window requests into short texts kept in call order, so a test can compare a whole
// sequence such as "clear" and then "load " with the address. Reading the address and adding an
// event handler leave no text.
class FakeWindow : public fw::Window {
 public:
  explicit FakeWindow(std::string label, std::string url = {}) : label_(std::move(label)), url_(std::move(url)) {}
  const std::string& label() const override { return label_; }

  base::Result<void> show() override { return record("show"); }
  base::Result<void> hide() override { return record("hide"); }
  base::Result<void> focus() override { return record("focus"); }
  base::Result<void> set_size(double w, double h) override {
    // std::to_string writes six decimals, so set_size(800, 600) is recorded as "set_size
    // 800.000000 600.000000".
    return record("set_size " + std::to_string(w) + " " + std::to_string(h));
  }
  base::Result<void> center() override { return record("center"); }
  base::Result<void> close() override { return record("close"); }
  base::Result<void> maximize() override { return record("maximize"); }
  base::Result<void> unmaximize() override { return record("unmaximize"); }
  base::Result<void> set_fullscreen(bool on) override { return record(on ? "fullscreen on" : "fullscreen off"); }
  base::Result<void> set_decorations(bool on) override { return record(on ? "decorations on" : "decorations off"); }
  base::Result<std::string> url() const override {
    std::lock_guard l(mutex_);
    if (fail_with) return base::fail(*fail_with);
    return url_;
  }
  // The inner block gives up the mutex before record() locks it again; std::mutex is not
  // recursive, and holding it across the call would deadlock.
  base::Result<void> load_url(const std::string& address) override {
    {
      std::lock_guard l(mutex_);
      url_ = address;
    }
    return record("load " + address);
  }
  base::Result<void> clear_browsing_data() override { return record("clear"); }
  // The function is dropped without being called, as there is no web view to hand to it.
  base::Result<void> with_webview(std::function<void(WebKitWebView*)>) override { return record("webview"); }
  base::Result<void> on_event(std::function<void(fw::WindowEvent)> h) override {
    std::lock_guard l(mutex_);
    // Nothing in this class calls the handlers; a test raises an event by calling them itself.
    handlers.push_back(std::move(h));
    return {};
  }

  void set_url(std::string u) {
    std::lock_guard l(mutex_);
    url_ = std::move(u);
  }
  // Returns a copy made under the lock, so a test can walk through it while other threads keep
  // recording.
  std::vector<std::string> ops() const {
    std::lock_guard l(mutex_);
    return ops_;
  }

  // When set, every operation fails with this text (the loop has ended).
  std::optional<std::string> fail_with;
  std::vector<std::function<void(fw::WindowEvent)>> handlers;

 private:
  base::Result<void> record(std::string op) {
    std::lock_guard l(mutex_);
    // Tested before the text is added, so a failed operation does not show up in ops().
    if (fail_with) return base::fail(*fail_with);
    ops_.push_back(std::move(op));
    return {};
  }
  std::string label_, url_;
  // Mutable so that the const readers url() and ops() can lock it.
  mutable std::mutex mutex_;
  std::vector<std::string> ops_;
};

// Keeps its windows by label and does main-thread work at once on the calling thread. Code under
// test makes windows through create_window, which records the config; add_window lets a test set
// one up beforehand.
class FakeApp : public fw::App {
 public:
  int run() override { return 0; }
  std::shared_ptr<fw::Window> window(std::string_view label) const override {
    std::lock_guard l(mutex_);
    auto it = windows_.find(std::string(label));
    // An unknown label gives null, not an error.
    return it == windows_.end() ? nullptr : it->second;
  }
  std::vector<std::shared_ptr<fw::Window>> windows() const override {
    std::lock_guard l(mutex_);
    std::vector<std::shared_ptr<fw::Window>> all;
    // The map is sorted, so windows come in label order, not in the order they were made.
    for (auto& [_, w] : windows_) all.push_back(w);
    return all;
  }
  base::Result<std::shared_ptr<fw::Window>> create_window(fw::WindowConfig config) override {
    std::lock_guard l(mutex_);
    if (create_fails) return base::fail(*create_fails);
    std::string url;
    // Only an address held as a string is taken over; with any other kind the fake window starts
    // with an empty address.
    if (auto* web = std::get_if<std::string>(&config.address)) url = *web;
    auto w = std::make_shared<FakeWindow>(config.label, url);
    // A second window with the same label replaces the first here, while created keeps both
    // configs.
    windows_[config.label] = w;
    // The config is moved last because its label and address are read above.
    created.push_back(std::move(config));
    return w;
  }
  // Gives the concrete type, so the test can reach ops(), set_url() and fail_with.
  std::shared_ptr<FakeWindow> add_window(std::string label, std::string url) {
    auto w = std::make_shared<FakeWindow>(label, std::move(url));
    std::lock_guard l(mutex_);
    windows_[label] = w;
    return w;
  }
  base::Result<void> run_on_main(std::function<void()> fn) override {
    // Runs before the call returns and without the mutex held, so fn may call back into this app.
    fn();
    return {};
  }
  bool on_main_thread() const override { return true; }
  base::Result<void> exit(int code) override {
    std::lock_guard l(mutex_);
    exit_codes.push_back(code);
    return {};
  }
  base::Result<void> emit(std::string_view event, std::string payload) override {
    std::lock_guard l(mutex_);
    events.emplace_back(std::string(event), std::move(payload));
    return {};
  }
  // The listener is dropped: emit() only adds to events, and a test reads them there.
  void listen(std::string, std::function<void(const std::string&)>) override {}
  fw::Runtime& runtime() override { return runtime_; }
  const fw::AppContext& context() const override { return context_; }

  // Records (read under no lock only after the calls have settled).
  std::vector<fw::WindowConfig> created;
  std::vector<int> exit_codes;
  std::vector<std::pair<std::string, std::string>> events;
  std::optional<std::string> create_fails;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<fw::Window>> windows_;
  // The framework's own runtime, not a fake, so blocking jobs go through its real code.
  fw::Runtime runtime_;
  fw::AppContext context_;
};

// A call as the bridge would hand it over, with its answer recorder.
struct Call {
  fw::Invoke invoke;
  std::shared_ptr<Answer> answer;
};
inline Call make_call(std::string command, fw::Payload args, std::shared_ptr<fw::Window> window = nullptr,
                      fw::App* app = nullptr) {
  // The test keeps its own share of the recorder, so the answer can still be read after the Invoke
  // has been moved into a handler and destroyed. app is a plain pointer that has to outlive the
  // call, and handlers that use it need one passed in.
  auto answer = std::make_shared<Answer>();
  fw::Invoke invoke{std::move(command), std::move(args), std::move(window), app, fw::Reply(answer)};
  return {std::move(invoke), answer};
}

}  // namespace fwtest
