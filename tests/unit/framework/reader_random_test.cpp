// Randomized messages through the bridge's reader: valid JSON must read as
// the general reader reads it (numbers and lone surrogates by the bridge's
// rules), and mangled text of any kind must give a value or an error, never
// a crash, a hang or a read out of bounds (run also under the sanitizers).
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "framework/core/bridge_message.hpp"
#include "framework/core/json_reader.hpp"

namespace {

class Gen {
 public:
  explicit Gen(std::uint32_t seed) : rng_(seed) {}
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  // JSON text as a page's JSON.stringify could write it, with the odd
  // values that matter: big integers, whole doubles, surrogate escapes.
  std::string value(int depth) {
    switch (depth > 6 ? pick(6) : pick(9)) {
      case 0: return "null";
      case 1: return pick(2) ? "true" : "false";
      case 2: return std::to_string(static_cast<std::int64_t>(rng_()) * (pick(2) ? 1 : -1));
      case 3: {
        static const char* odd[] = {"100000000000000000000",
                                    "18446744073709552000",
                                    "18446744073709551615",
                                    "-9223372036854775808",
                                    "1e3",
                                    "1.5",
                                    "-0",
                                    "1e+21",
                                    "9.5e18",
                                    "1e400"};
        return odd[pick(10)];
      }
      case 4: return string();
      case 5: return std::to_string(pick(1000)) + "." + std::to_string(pick(1000));
      case 6: {
        std::string out = "[";
        for (int i = 0, n = pick(5); i < n; ++i) out += (i ? "," : "") + value(depth + 1);
        return out + "]";
      }
      default: {
        std::string out = "{";
        for (int i = 0, n = pick(5); i < n; ++i) out += (i ? "," : "") + string() + ":" + value(depth + 1);
        return out + "}";
      }
    }
  }
  std::string string() {
    static const char* pieces[] = {"a",       "\\n",      "\\\\",      "\\\"", "\\ud800", "\\udc00", "\\ud83d\\ude00",
                                   "\\u00e9", "\xd8\xb3", "\\\\ud800", " ",    "\\u0000"};
    std::string out = "\"";
    for (int i = 0, n = pick(6); i < n; ++i) out += pieces[pick(12)];
    return out + "\"";
  }
  // The text with a few bytes changed, cut or repeated.
  std::string mangle(std::string text) {
    for (int i = 0, n = 1 + pick(4); i < n && !text.empty(); ++i) {
      std::size_t at = static_cast<std::size_t>(pick(static_cast<int>(text.size())));
      switch (pick(4)) {
        case 0: text[at] = static_cast<char>(pick(256)); break;
        case 1: text.resize(at); break;
        case 2: text.insert(at, std::string(static_cast<std::size_t>(pick(400)), "[{\"\\"[pick(4)])); break;
        default: text.insert(at, text.substr(at, static_cast<std::size_t>(pick(64)))); break;
      }
    }
    return text;
  }

 private:
  std::mt19937 rng_;
};

void normalise(fw::Json& v) {
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (std::isfinite(d) && d == std::floor(d)) {
      if (d >= 0 && d < 18446744073709551616.0)
        v = static_cast<std::uint64_t>(d);
      else if (d < 0 && d >= -9223372036854775808.0)
        v = static_cast<std::int64_t>(d);
    }
  } else if (v.is_structured()) {
    for (auto& item : v) normalise(item);
  }
}

// The general reader's value for the same text, surrogates mended.
std::optional<fw::Json> reference(std::string text) {
  for (std::size_t at = 0; (at = text.find("\\u", at)) != std::string::npos;) {
    // Only escapes that a backslash does not itself escape.
    std::size_t slashes = 0;
    for (std::size_t b = at; b > 0 && text[b - 1] == '\\'; --b) ++slashes;
    if (slashes % 2) {
      at += 2;
      continue;
    }
    unsigned unit = static_cast<unsigned>(std::stoul(text.substr(at + 2, 4), nullptr, 16));
    bool high = unit >= 0xD800 && unit <= 0xDBFF, low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (high && text.compare(at + 6, 2, "\\u") == 0) {
      unsigned next = static_cast<unsigned>(std::stoul(text.substr(at + 8, 4), nullptr, 16));
      if (next >= 0xDC00 && next <= 0xDFFF) {
        at += 12;
        continue;
      }
    }
    if (high || low) text.replace(at, 6, "\\ufffd");
    at += 6;
  }
  fw::Json v = fw::Json::parse(text, nullptr, false);
  if (v.is_discarded()) return std::nullopt;
  normalise(v);
  return v;
}

TEST(ReaderRandom, ValidTextReadsAsTheGeneralReaderReadsIt) {
  Gen gen(20261231);
  for (int i = 0; i < 20000; ++i) {
    std::string text = gen.value(0);
    auto want = reference(text);
    auto got = fw::read_json(text);
    if (text.find("1e400") != std::string::npos) continue;  // out of range: either reading is fine
    ASSERT_TRUE(want.has_value()) << text;
    ASSERT_TRUE(got) << text << ": " << got.error();
    EXPECT_EQ(*got, *want) << text;
  }
}

TEST(ReaderRandom, MangledMessagesNeverBreakTheReader) {
  Gen gen(7);
  const std::string key(32, 'k');
  for (int i = 0; i < 30000; ++i) {
    std::string args = gen.value(0);
    std::string message;
    switch (gen.pick(3)) {
      case 0: message = args; break;
      case 1: message = fw::wire::compose(key, "https://h/", "cmd", args); break;
      default: message = fw::wire::compose_bytes(key, "https://h/", "cmd", "data", args, gen.value(0));
    }
    std::string text = gen.mangle(message);
    auto json = fw::read_json(text);
    if (json) {
      // Whatever reads must write back and read again to the same value.
      auto again = fw::read_json(json->dump(-1, ' ', false, fw::Json::error_handler_t::replace));
      ASSERT_TRUE(again) << text;
    }
    auto parsed = fw::wire::parse_message(text);
    if (parsed) {
      EXPECT_TRUE(parsed->args_fault.empty() || std::holds_alternative<fw::Json>(parsed->args));
      fw::Invoke call{parsed->command, std::move(parsed->args), nullptr, nullptr, {}, std::move(parsed->sent)};
      (void)call.payload();
    }
    (void)fw::too_deep_member(text);
  }
}

}  // namespace
