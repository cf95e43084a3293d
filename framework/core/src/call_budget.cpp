#include "framework/core/call_budget.hpp"

#include <utility>

namespace fw {

void CallBudget::acquire(std::size_t size, std::function<void()> go) {
  if (waiting_.empty() && fits(size)) {
    held_ += size;
    go();
    return;
  }
  waiting_.push_back({size, std::move(go)});
}

void CallBudget::release(std::size_t size) {
  held_ -= size < held_ ? size : held_;
  run_waiting();
}

void CallBudget::run_waiting() {
  // A call that goes may end, and release, inside go: one loop runs them.
  if (running_) return;
  running_ = true;
  while (!waiting_.empty() && fits(waiting_.front().size)) {
    Wait next = std::move(waiting_.front());
    waiting_.pop_front();
    held_ += next.size;
    next.go();
  }
  running_ = false;
}

}  // namespace fw
