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

  void next() {
    if (!judged_) {
      grow(used_ + kHeadStep);
    } else if (used_ == body_.size()) {
      // Longer than the request said: hold more, up to one byte past the bound.
      std::size_t more = std::min(std::max(body_.size() * 2, used_ + kHeadStep), max_ + 1);
      if (budget_) budget_->grow(more - body_.size());
      held_ += more - body_.size();
      grow(more);
    }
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
      if (!judged_ && !hooks_.judge(body_)) return false;
      hooks_.done(std::move(body_));
      return false;
    }
    used_ += static_cast<std::size_t>(n);
    if (used_ > max_) {
      hooks_.failed(CallReadFault::TooLarge);
      return false;
    }
    if (judged_) {
      next();
      return true;
    }
    std::string_view seen(body_.data(), used_);
    auto head = hooks_.head_size(seen);
    if (!head) {
      next();
      return true;
    }
    judged_ = true;
    if (!hooks_.judge(seen.substr(0, *head))) return false;
    // The whole body is held from here on: one byte past what the request
    // states, to see its end, or up to one past the bound.
    std::size_t want = declared_ > 0 ? std::min(declared_, max_) + 1 : max_ + 1;
    want = std::max(want, used_ + 1);
    auto go = [this, want] {
      held_ = want;
      body_.reserve(want);
      grow(want);
      next();
    };
    if (budget_)
      budget_->acquire(want, go);
    else
      go();
    return true;
  }

  GObjectRef<GInputStream> stream_;
  std::size_t declared_;
  std::size_t max_;
  CallRead hooks_;
  std::shared_ptr<CallBudget> budget_;
  std::string body_;
  std::size_t used_ = 0;
  std::size_t held_ = 0;
  bool judged_ = false;
};

}  // namespace

void read_call(GObjectRef<GInputStream> stream, std::size_t declared, std::size_t max, CallRead hooks,
               std::shared_ptr<CallBudget> budget) {
  (new Reader(std::move(stream), declared, max, std::move(hooks), std::move(budget)))->next();
}

}  // namespace fw::gtk
