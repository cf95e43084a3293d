// Task workers and a separate blocking pool. Thread-safe throughout.
#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "base/result.hpp"

namespace fw {

// A pool that starts threads as work arrives, up to a bound, and keeps them.
// Threads are detached: a job stuck in a child process must not hold up the
// end of the program.
class ThreadPool {
 public:
  explicit ThreadPool(unsigned max_threads);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // False once the pool is shutting down (the job is dropped unrun).
  bool post(std::function<void()> job);
  // Drops queued jobs; running jobs finish on their own threads.
  void shutdown();

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

class Runtime {
 public:
  Runtime();
  ~Runtime();

  // Starts a task on a worker; the caller keeps no handle.
  void spawn(std::function<void()> task);

  // Runs a job on the blocking pool and waits for it (call from a task).
  // Fails with a text when the job could not run to its end.
  template <class F>
  auto blocking(F&& job) -> base::Result<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto promise = std::make_shared<std::promise<R>>();
    auto future = promise->get_future();
    bool posted = blocking_.post([promise, job = std::forward<F>(job)]() mutable {
      if constexpr (std::is_void_v<R>) {
        job();
        promise->set_value();
      } else {
        promise->set_value(job());
      }
    });
    if (!posted) return base::fail(kCancelled);
    try {
      if constexpr (std::is_void_v<R>) {
        future.get();
        return {};
      } else {
        return future.get();
      }
    } catch (const std::future_error&) {
      return base::fail(kCancelled);
    }
  }

  void shutdown();

  static constexpr const char* kCancelled = "task cancelled: the runtime is shutting down";

 private:
  ThreadPool workers_;
  ThreadPool blocking_;
};

}  // namespace fw
