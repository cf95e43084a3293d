// The speech commands. All three run on the main thread inside the
// dispatcher call and hold it while they wait for `which` and the cancel.
#include "src/main/speech.hpp"

#include <climits>
#include <cmath>
#include <vector>

#include "base/child_process.hpp"
#include "src/main/commands.hpp"
#include "text/text.hpp"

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
  if (std::isnan(rounded))
    n = 0;
  else if (rounded >= static_cast<float>(INT_MAX))
    n = INT_MAX;
  else if (rounded <= static_cast<float>(INT_MIN))
    n = INT_MIN;
  else
    n = static_cast<int>(rounded);
  if (n < -100) n = -100;
  if (n > 100) n = 100;
  return std::to_string(n);
}

std::string_view speech_language(std::string_view lang) { return lang.substr(0, lang.find_first_of("-_")); }

namespace {

// Cancels the message being spoken and those queued; the outcome is ignored.
void cancel_speech() { (void)base::run_and_wait({{"spd-say", "-C"}, true, false}); }

}  // namespace

std::optional<std::string> find_speech_tool() {
  auto status = base::run_and_wait({{"which", "spd-say"}, true, true});
  if (!status || *status != 0) return std::nullopt;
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
  auto taken = call.take<std::string, std::optional<std::string>, std::optional<double>>("text", "lang", "rate");
  if (!taken) return call.reject(taken.error());
  const auto& [said, lang, rate] = *taken;

  auto tool = find_speech_tool();
  if (!tool) return call.reject("no tts backend");
  std::string_view t = cut_speech_text(said);
  if (text::trim(t).empty()) return call.resolve(nullptr);
  cancel_speech();

  std::vector<std::string> args{*tool, "-r", speech_rate_number(rate)};
  if (lang) {
    args.push_back("-l");
    args.emplace_back(speech_language(*lang));
  }
  args.push_back("--");
  args.emplace_back(t);
  for (std::size_t i = 3; i < args.size(); ++i) {
    if (args[i].find('\0') != std::string::npos) return call.reject("nul byte found in provided data");
  }
  auto started = base::start_detached({std::move(args), true, true});
  if (!started) return call.reject(started.error());
  call.resolve(nullptr);
}

}  // namespace vorel
