#include "call_reader.hpp"

#include <algorithm>

namespace fw::gtk {

namespace {

class Reader {
 public:
  Reader(GObjectRef<GInputStream> stream, std::size_t declared, std::size_t max, CallRead hooks,
         std::shared_ptr<CallBudget> budget)
      : stream_(std::move(stream)),
        declared_(declared),
        max_(max),
        hooks_(std::move(hooks)),
        budget_(std::move(budget)) {}
  ~Reader() {
    if (budget_ && held_) budget_->release(held_);
  }

  // One step of the header lines, on the main loop.
  void next() {
    grow(used_ + kHeadStep);
    g_input_stream_read_async(stream_.get(), body_.data() + used_, body_.size() - used_, G_PRIORITY_DEFAULT, nullptr,
                              &Reader::on_read, this);
  }

 private:
  // Grown without zeroing: the stream writes every byte that is kept.
  void grow(std::size_t size) {
    body_.resize_and_overwrite(size, [](char*, std::size_t n) { return n; });
  }

  static void on_read(GObject* source, GAsyncResult* result, gpointer data) {
    auto* self = static_cast<Reader*>(data);
    gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr);
    if (!self->step(n)) delete self;
  }

  // False once the reading has ended.
  bool step(gssize n) {
    if (n < 0) {
      hooks_.failed(CallReadFault::Unreadable);
      return false;
    }
    if (n == 0) {
      body_.resize(used_);
      if (!hooks_.judge(body_)) return false;
      hooks_.done(std::move(body_));
      return false;
    }
    used_ += static_cast<std::size_t>(n);
    std::string_view seen(body_.data(), used_);
    auto head = hooks_.head_size(seen);
    if (!head) {
      if (used_ > max_) {
        hooks_.failed(CallReadFault::TooLarge);
        return false;
      }
      next();
      return true;
    }
    if (!hooks_.judge(seen.substr(0, *head))) return false;
    // The whole body is held from here on: one byte past what the request
    // states, to see its end, or up to one past the bound.
    std::size_t want = declared_ > 0 ? std::min(declared_, max_) + 1 : max_ + 1;
    want = std::max(want, used_ + 1);
    auto go = [this, want] {
      held_ = want;
      grow(want);
      read_rest();
    };
    if (budget_)
      budget_->acquire(want, go);
    else
      go();
    return true;
  }

  // The rest is read by a worker with plain reads, which are many and small
  // on a request body; the main loop only gets the outcome.
  void read_rest() {
    auto task = GObjectRef<GTask>::adopt(g_task_new(nullptr, nullptr, &Reader::rest_read, this));
    g_task_set_task_data(task.get(), this, nullptr);
    g_task_run_in_thread(task.get(), [](GTask* t, gpointer, gpointer data, GCancellable*) {
      g_task_return_boolean(t, static_cast<Reader*>(data)->read_all());
    });
  }

  // On the worker: everything up to the end, or up to one byte past the bound.
  bool read_all() {
    for (;;) {
      if (used_ == body_.size()) {
        if (used_ > max_) return true;
        grow(std::min(std::max(body_.size() * 2, used_ + kHeadStep), max_ + 1));
      }
      gssize n = g_input_stream_read(stream_.get(), body_.data() + used_, body_.size() - used_, nullptr, nullptr);
      if (n < 0) return false;
      if (n == 0) return true;
      used_ += static_cast<std::size_t>(n);
    }
  }

  static void rest_read(GObject*, GAsyncResult* result, gpointer data) {
    auto* self = static_cast<Reader*>(data);
    bool read = g_task_propagate_boolean(G_TASK(result), nullptr);
    self->finish(read);
    delete self;
  }

  void finish(bool read) {
    // A body longer than the request said held more than it asked for.
    if (body_.size() > held_) {
      if (budget_) budget_->grow(body_.size() - held_);
      held_ = body_.size();
    }
    if (!read) return hooks_.failed(CallReadFault::Unreadable);
    if (used_ > max_) return hooks_.failed(CallReadFault::TooLarge);
    body_.resize(used_);
    hooks_.done(std::move(body_));
  }

  GObjectRef<GInputStream> stream_;
  std::size_t declared_;
  std::size_t max_;
  CallRead hooks_;
  std::shared_ptr<CallBudget> budget_;
  std::string body_;
  std::size_t used_ = 0;
  std::size_t held_ = 0;
};

}  // namespace

void read_call(GObjectRef<GInputStream> stream, std::size_t declared, std::size_t max, CallRead hooks,
               std::shared_ptr<CallBudget> budget) {
  (new Reader(std::move(stream), declared, max, std::move(hooks), std::move(budget)))->next();
}

}  // namespace fw::gtk
