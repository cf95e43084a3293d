#include "framework/runtime.hpp"

#include <algorithm>

namespace fw {

struct ThreadPool::Shared {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<std::function<void()>> jobs;
  unsigned threads = 0, idle = 0, max_threads = 1;
  bool stopping = false;

  // Each thread holds the shared state, so the pool object may go first.
  static void work(std::shared_ptr<Shared> self) {
    std::unique_lock lock(self->mutex);
    for (;;) {
      ++self->idle;
      self->ready.wait(lock, [&] { return self->stopping || !self->jobs.empty(); });
      --self->idle;
      if (self->stopping) break;
      auto job = std::move(self->jobs.front());
      self->jobs.pop_front();
      lock.unlock();
      job();
      job = nullptr;  // release captures outside the lock
      lock.lock();
    }
    --self->threads;
  }
};

ThreadPool::ThreadPool(unsigned max_threads) : shared_(std::make_shared<Shared>()) {
  shared_->max_threads = std::max(1u, max_threads);
}

ThreadPool::~ThreadPool() { shutdown(); }

bool ThreadPool::post(std::function<void()> job) {
  std::unique_lock lock(shared_->mutex);
  if (shared_->stopping) return false;
  shared_->jobs.push_back(std::move(job));
  if (shared_->idle < shared_->jobs.size() && shared_->threads < shared_->max_threads) {
    ++shared_->threads;
    std::thread(&Shared::work, shared_).detach();
  }
  lock.unlock();
  shared_->ready.notify_one();
  return true;
}

void ThreadPool::shutdown() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
    dropped.swap(shared_->jobs);
  }
  shared_->ready.notify_all();
}

namespace {
unsigned worker_count() { return std::max(4u, std::thread::hardware_concurrency()); }
}  // namespace

// The blocking pool is larger: its jobs wait on the secret store, files and
// child processes, and one slow job must not hold up the others.
Runtime::Runtime() : workers_(worker_count()), blocking_(64) {}
Runtime::~Runtime() { shutdown(); }

void Runtime::spawn(std::function<void()> task) { workers_.post(std::move(task)); }

void Runtime::shutdown() {
  workers_.shutdown();
  blocking_.shutdown();
}

}  // namespace fw
