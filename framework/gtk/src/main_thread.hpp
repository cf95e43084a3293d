// Hands work to the GTK main thread. Thread-safe.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "base/result.hpp"

namespace fw::gtk {

class MainThread {
 public:
  MainThread() : id_(std::this_thread::get_id()) {}
  bool here() const { return std::this_thread::get_id() == id_; }
  // Queues fn on the default main context; fails once the loop has ended.
  base::Result<void> post(std::function<void()> fn);
  // Runs fn at once on the main thread, else queues it.
  base::Result<void> run(std::function<void()> fn);
  // Runs fn on the main thread and waits for its value.
  template <class T>
  base::Result<T> call(std::function<T()> fn);
  void mark_ended() { ended_.store(true); }
  bool ended() const { return ended_.load(); }

 private:
  std::thread::id id_;
  std::atomic<bool> ended_{false};
};

}  // namespace fw::gtk

#include <future>

namespace fw::gtk {

template <class T>
base::Result<T> MainThread::call(std::function<T()> fn) {
  if (here()) return fn();
  auto promise = std::make_shared<std::promise<T>>();
  auto future = promise->get_future();
  auto posted = post([promise, fn = std::move(fn)] { promise->set_value(fn()); });
  if (!posted) return base::fail(posted.error());
  try {
    return future.get();
  } catch (const std::future_error&) {
    return base::fail("the event loop has ended");
  }
}

}  // namespace fw::gtk
