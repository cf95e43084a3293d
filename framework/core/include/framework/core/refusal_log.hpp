// Lines about refused bridge messages: escaped, so that a sender cannot
// forge a line or send terminal controls, and rate-limited, so that a
// flood of messages cannot flood standard error. Thread-safe.
#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace fw {

// Printable ASCII stays (but "\" and "`"); every other byte becomes \xNN.
// Longer texts are cut at max bytes and end with "...".
std::string escaped_name(std::string_view text, std::size_t max = 64);

class RefusalLog {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  using Write = std::function<void(std::string_view line)>;

  // At most burst lines per period; the rest are counted and the count is
  // written with the next line allowed.
  explicit RefusalLog(Write write, Clock clock = std::chrono::steady_clock::now, int burst = 20,
                      std::chrono::seconds period = std::chrono::seconds(10));
  void refused(std::string_view line);

  // Writes "bridge: <line>\n" to standard error.
  static void to_stderr(std::string_view line);

 private:
  Write write_;
  Clock clock_;
  int burst_;
  std::chrono::seconds period_;
  std::mutex mutex_;
  std::chrono::steady_clock::time_point window_start_{};
  int used_ = 0;
  std::size_t suppressed_ = 0;
  bool started_ = false;
};

}  // namespace fw
