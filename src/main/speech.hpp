// Text to speech through the speech-dispatcher client "spd-say", found on
// PATH. The pure pieces of tts_speak, for the handlers and their tests.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vorel {

// The first `limit` Unicode scalar values of valid UTF-8 text.
std::string_view cut_speech_text(std::string_view text, std::size_t limit = 400);

// spd-say's rate, -100 to 100, from the page's rate (1.0 normal), computed
// in 32-bit floating point as the page's rate scale expects.
std::string speech_rate_number(std::optional<double> rate);

// The language tag's part before the first "-" or "_".
std::string_view speech_language(std::string_view lang);

// "spd-say" when `which spd-say` succeeds; waits for it (main thread).
std::optional<std::string> find_speech_tool();

}  // namespace vorel
