// How many bytes of call bodies one window may have in reading at once. A
// call asks for what it will hold before its body is read on; one that does
// not fit beside the others waits, in order, until enough is free. One call
// alone always goes, so none waits for ever. Main thread only.
#pragma once
#include <cstddef>
#include <deque>
#include <functional>

namespace fw {

class CallBudget {
 public:
  explicit CallBudget(std::size_t limit) : limit_(limit) {}

  // Runs go at once when size fits, else once it does.
  void acquire(std::size_t size, std::function<void()> go);
  // Takes more for a call already reading (its body was longer than it said).
  void grow(std::size_t size) { held_ += size; }
  void release(std::size_t size);

  std::size_t held() const { return held_; }
  std::size_t waiting() const { return waiting_.size(); }

 private:
  bool fits(std::size_t size) const { return held_ == 0 || held_ + size <= limit_; }
  void run_waiting();

  struct Wait {
    std::size_t size;
    std::function<void()> go;
  };
  std::size_t limit_;
  std::size_t held_ = 0;
  std::deque<Wait> waiting_;
  bool running_ = false;
};

}  // namespace fw
