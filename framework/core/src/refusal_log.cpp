/*
 * Limits how many lines about refused messages are written: each period lets burst_ lines through
 * and counts the rest, and a later line reports that count. The first call after a period has run
 * out opens the next one, so no timer is needed. The mutex guards the counters but is released
 * before write_ runs.
 */
#include "framework/core/refusal_log.hpp"

#include <cstdio>
#include <utility>

namespace fw {

// Backslash and backtick are escaped too, so an escape cannot be confused with the text itself; a
// newline becomes "\x0a". max counts input bytes, so the output can be four times as long, plus
// the dots.
std::string escaped_name(std::string_view text, std::size_t max) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  bool cut = text.size() > max;
  if (cut) text = text.substr(0, max);
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7f && c != '\\' && c != '`') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  if (cut) out += "...";
  return out;
}

RefusalLog::RefusalLog(Write write, Clock clock, int burst, std::chrono::seconds period)
    : write_(std::move(write)), clock_(std::move(clock)), burst_(burst), period_(period) {}

void RefusalLog::refused(std::string_view line) {
  std::size_t dropped = 0;
  {
    std::lock_guard lock(mutex_);
    auto now = clock_();
    if (!started_ || now - window_start_ >= period_) {
      started_ = true;
      window_start_ = now;
      used_ = 0;
    }
    if (used_ >= burst_) {
      ++suppressed_;
      return;
    }
    ++used_;
    // Takes the count and resets it in one step under the lock, so two threads cannot report the
    // same drops. Drops stay unreported until another line is let through.
    dropped = std::exchange(suppressed_, 0);
  }
  // Outside the lock a slow write does not hold up other callers, but write_ may then run on
  // several threads at once.
  if (dropped) write_(std::to_string(dropped) + " more refused messages were not logged");
  write_(line);
}

void RefusalLog::to_stderr(std::string_view line) {
  // Built as one string so that prefix, line and newline go out in a single call.
  std::string out = "bridge: ";
  out += line;
  out += '\n';
  std::fputs(out.c_str(), stderr);
}

}  // namespace fw
