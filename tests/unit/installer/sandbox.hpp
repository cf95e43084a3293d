// A private temporary tree for one test: TMPDIR, HOME and a bin folder at
// the front of PATH point into it, and recorders stand in for programs.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fakes.hpp"
#include "scratch.hpp"
#include "src/main/download_slot.hpp"
#include "text/base64.hpp"

namespace installer_test {

namespace fs = std::filesystem;

using vtest::read_file;

inline void write_file(const fs::path& p, std::string_view bytes, fs::perms mode = fs::perms(0644)) {
  vtest::write_file(p, bytes, mode);
}

inline unsigned mode_of(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

// Standard base64 with padding.
inline std::string b64(std::string_view bytes) { return text::encode_base64(bytes); }

// Waits for a file that a detached child writes; false after a generous bound.
inline bool wait_for_file(const fs::path& p) {
  for (int i = 0; i < 2000; ++i) {
    if (fs::exists(p)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

inline const fs::path kRecorder = fs::path(VOREL_SOURCE_DIR) / "tests/unit/installer/fixture/recorder.sh";

inline std::string recorder_text() { return read_file(kRecorder); }

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class Sandbox {
 public:
  Sandbox() : scratch_("shell-installer-test"), root(scratch_.path()) {
    tmp = root / "tmp";
    home = root / "home";
    bin = root / "bin";
    records = root / "records";
    for (const auto& d : {tmp, home, bin, records}) fs::create_directories(d);
    const char* old_path = std::getenv("PATH");
    std::string path = bin.string() + ":" + (old_path ? old_path : "/usr/bin:/bin");
    env_.set("TMPDIR", tmp.string());
    env_.set("HOME", home.string());
    env_.set("PATH", path);
    env_.set("VOREL_RECORD_DIR", records.string());
    env_.set("VOREL_RECORD_EXIT", std::nullopt);
    env_.set("VOREL_RECORD_SIGNAL", std::nullopt);
  }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  // Puts the recorder on PATH under this name.
  void add_recorder(const std::string& name) const { write_file(bin / name, recorder_text(), fs::perms(0755)); }
  // The recorded start of program name, one argument a line after the name.
  std::vector<std::string> record_of(const std::string& name) const {
    return lines_of(read_file(records / (name + ".log")));
  }
  fs::path record_path(const std::string& name) const { return records / (name + ".log"); }

 private:
  // Declared first: removed last, after the environment is put back.
  vtest::ScratchDir scratch_;
  vtest::EnvGuard env_;

 public:
  fs::path root, tmp, home, bin, records;
};

// A fake application that also tells when an exit was asked for.
class ExitWatchApp : public fwtest::FakeApp {
 public:
  ExitWatchApp() { vorel::register_download_slots(*this); }
  base::Result<void> exit(int code) override {
    auto r = FakeApp::exit(code);
    std::lock_guard l(m_);
    codes_.push_back(code);
    times_.push_back(std::chrono::steady_clock::now());
    cv_.notify_all();
    return r;
  }
  // The exit codes asked for, once at least one arrived (or after a bound).
  std::vector<int> wait_exit() {
    std::unique_lock l(m_);
    cv_.wait_for(l, std::chrono::seconds(20), [&] { return !codes_.empty(); });
    return codes_;
  }
  // When each exit was asked for.
  std::vector<std::chrono::steady_clock::time_point> exit_times() {
    std::lock_guard l(m_);
    return times_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<int> codes_;
  std::vector<std::chrono::steady_clock::time_point> times_;
};

// Calls a handler as the dispatcher would and gives its settled answer.
struct Outcome {
  bool ok;
  std::string text;  // JSON text when ok, else the rejection text
};
template <class Handler>
Outcome call(Handler handler, fw::App& app, std::string command, fw::Json args = fw::Json::object()) {
  auto c = fwtest::make_call(std::move(command), std::move(args), nullptr, &app);
  handler(std::move(c.invoke));
  c.answer->wait();
  return {c.answer->ok(), c.answer->text()};
}

}  // namespace installer_test
