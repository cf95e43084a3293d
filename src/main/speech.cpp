// The speech commands. All three run on the main thread inside the
// dispatcher call and hold it while they wait for `which` and the cancel.
#include "src/main/speech.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <expected>
#include <thread>
#include <vector>

#include "src/main/commands.hpp"
#include "text/text.hpp"

extern char** environ;

namespace vorel {

std::string_view cut_speech_text(std::string_view text, std::size_t limit) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // continuation byte
    if (count == limit) return text.substr(0, i);
    ++count;
  }
  return text;
}

std::string speech_rate_number(std::optional<double> rate) {
  float r = static_cast<float>(rate.value_or(1.0));
  if (r < 0.1f) r = 0.1f;
  if (r > 2.0f) r = 2.0f;
  float x = (r - 1.0f) * 100.0f;
  float rounded = std::round(x);  // halves away from zero
  int n = 0;
  if (std::isnan(rounded)) n = 0;
  else if (rounded >= static_cast<float>(INT_MAX)) n = INT_MAX;
  else if (rounded <= static_cast<float>(INT_MIN)) n = INT_MIN;
  else n = static_cast<int>(rounded);
  if (n < -100) n = -100;
  if (n > 100) n = 100;
  return std::to_string(n);
}

std::string_view speech_language(std::string_view lang) { return lang.substr(0, lang.find_first_of("-_")); }

namespace {

enum class Quiet { No, OutputAndError };

// Starts a program found on PATH with the given arguments (argv[0] included).
// Standard input is always inherited; output and error optionally go to the
// null device. Gives the child's pid or the errno of the failure.
std::expected<pid_t, int> spawn(const std::vector<std::string>& args, Quiet quiet) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet == Quiet::OutputAndError) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  // The child gets a clean signal mask: the thread that spawns may block some.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);

  std::vector<std::string> copies = args;
  std::vector<char*> argv;
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int err = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return std::unexpected(err);
  return pid;
}

// The child's wait status, or nothing when it could not be collected.
std::optional<int> wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  return status;
}

// Cancels the message being spoken and those queued; the outcome is ignored.
void cancel_speech() {
  if (auto pid = spawn({"spd-say", "-C"}, Quiet::No)) (void)wait_for(*pid);
}

}  // namespace

std::optional<std::string> find_speech_tool() {
  auto pid = spawn({"which", "spd-say"}, Quiet::OutputAndError);
  if (!pid) return std::nullopt;
  auto status = wait_for(*pid);
  if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) return std::nullopt;
  return "spd-say";
}

void tts_available(fw::Invoke call) {
  // Probed once per process; read and set on the main thread only.
  static bool probed = false;
  static bool available = false;
  if (!probed) {
    available = find_speech_tool().has_value();
    probed = true;
  }
  call.resolve(available);
}

void tts_stop(fw::Invoke call) {
  if (find_speech_tool()) cancel_speech();
  call.resolve(nullptr);
}

void tts_speak(fw::Invoke call) {
  auto text_arg = call.arg<std::string>("text");
  if (!text_arg) return call.reject(text_arg.error());
  auto lang = call.opt_arg<std::string>("lang");
  if (!lang) return call.reject(lang.error());
  auto rate = call.opt_arg<double>("rate");
  if (!rate) return call.reject(rate.error());

  auto tool = find_speech_tool();
  if (!tool) return call.reject("no tts backend");
  std::string_view t = cut_speech_text(*text_arg);
  if (text::trim(t).empty()) return call.resolve(nullptr);
  cancel_speech();

  std::vector<std::string> args{*tool, "-r", speech_rate_number(*rate)};
  if (lang->has_value()) {
    args.push_back("-l");
    args.emplace_back(speech_language(**lang));
  }
  args.push_back("--");
  args.emplace_back(t);
  for (std::size_t i = 3; i < args.size(); ++i) {
    if (args[i].find('\0') != std::string::npos) return call.reject("nul byte found in provided data");
  }
  auto pid = spawn(args, Quiet::OutputAndError);
  if (!pid) return call.reject(text::os_error_text(pid.error()));
  // Never waited for; a thread collects it so no zombie stays.
  std::thread([pid = *pid] { (void)wait_for(pid); }).detach();
  call.resolve(nullptr);
}

}  // namespace vorel
