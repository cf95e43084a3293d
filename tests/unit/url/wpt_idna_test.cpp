// The web-platform-tests IDNA tables, run through the URL parser and the
// host setters the way a page would.
#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "url/url.hpp"
#include "wpt_data.hpp"

namespace {

// ICU here is 72 (Unicode 15.0). These code points changed their UTS #46
// status in later Unicode versions, which the tables follow. A failing row is
// excused only when the change explains it: with each listed code point
// replaced by what the newer data makes of it, the parser must give exactly
// the row's expected host. Any other failure is a fault.
enum class Newer { maps, ignored, valid };
struct ChangedCodePoints {
  char32_t first, last;
  Newer now;
  char32_t to_first;  // maps: the mapping of `first` (a range maps in step)
  const char* change;
};
constexpr ChangedCodePoints kNewerUnicode[] = {
    {0x1E9E, 0x1E9E, Newer::maps, 0x00DF, "15.1: capital sharp s maps to U+00DF, not \"ss\""},
    {0x10A0, 0x10C5, Newer::maps, 0x2D00, "16.0: Georgian capitals map to lower case (were disallowed)"},
    {0x10C7, 0x10C7, Newer::maps, 0x2D27, "16.0: Georgian capital maps to lower case"},
    {0x10CD, 0x10CD, Newer::maps, 0x2D2D, "16.0: Georgian capital maps to lower case"},
    {0x04C0, 0x04C0, Newer::maps, 0x04CF, "16.0: maps to U+04CF (was disallowed)"},
    {0x2132, 0x2132, Newer::maps, 0x214E, "16.0: maps to U+214E (was disallowed)"},
    {0x2183, 0x2183, Newer::maps, 0x2184, "16.0: maps to U+2184 (was disallowed)"},
    {0x2F868, 0x2F868, Newer::maps, 0x36FC, "16.0: CJK compatibility ideograph now mapped"},
    {0x2F874, 0x2F874, Newer::maps, 0x5F53, "16.0: CJK compatibility ideograph now mapped"},
    {0x2F91F, 0x2F91F, Newer::maps, 0x243AB, "16.0: CJK compatibility ideograph now mapped"},
    {0x2F95F, 0x2F95F, Newer::maps, 0x7AEE, "16.0: CJK compatibility ideograph now mapped"},
    {0x2F9BF, 0x2F9BF, Newer::maps, 0x45D7, "16.0: CJK compatibility ideograph now mapped"},
    {0x115F, 0x1160, Newer::ignored, 0, "16.0: Hangul fillers ignored (were disallowed)"},
    {0x3164, 0x3164, Newer::ignored, 0, "16.0: Hangul filler ignored"},
    {0xFFA0, 0xFFA0, Newer::ignored, 0, "16.0: halfwidth Hangul filler ignored"},
    {0x17B4, 0x17B5, Newer::ignored, 0, "16.0: Khmer inherent vowels ignored"},
    {0x180E, 0x180E, Newer::ignored, 0, "16.0: Mongolian vowel separator ignored"},
    {0x206A, 0x206F, Newer::ignored, 0, "16.0: deprecated format characters ignored"},
    {0x1D173, 0x1D17A, Newer::ignored, 0, "16.0: musical formatting characters ignored"},
    {0x323B0, 0x3347F, Newer::valid, 0, "17.0: CJK Extension J, unassigned in 15.0"},
};
// An ideograph valid in 15.0 with the same properties as Extension J's,
// standing in for them on both sides of a comparison.
constexpr char32_t kValidIdeograph = 0x20000;

std::u32string code_points(const std::string& utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    const int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t cp = len == 1 ? b : b & (0x7F >> len);
    for (int k = 1; k < len && i + static_cast<std::size_t>(k) < utf8.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3F);
    out.push_back(cp);
    i += static_cast<std::size_t>(len);
  }
  return out;
}

std::string utf8_of(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

const ChangedCodePoints* change_of(char32_t cp) {
  for (const auto& r : kNewerUnicode)
    if (cp >= r.first && cp <= r.last) return &r;
  return nullptr;
}

bool has_changed_code_point(const std::string& input) {
  for (char32_t cp : code_points(input))
    if (change_of(cp)) return true;
  return false;
}

// The input as the newer data sees it, in code points that 15.0 treats alike.
std::string as_newer_data_sees_it(const std::string& input) {
  std::u32string out;
  for (char32_t cp : code_points(input)) {
    const auto* r = change_of(cp);
    if (!r)
      out.push_back(cp);
    else if (r->now == Newer::maps)
      out.push_back(r->to_first + (cp - r->first));
    else if (r->now == Newer::valid)
      out.push_back(kValidIdeograph);
  }
  return utf8_of(out);
}

// RFC 3492 decoding of one label's part after "xn--"; nullopt when malformed.
std::optional<std::u32string> punycode_decode(std::string_view in) {
  constexpr std::uint32_t base = 36, tmin = 1, tmax = 26, skew = 38, damp = 700;
  std::u32string out;
  const auto dash = in.rfind('-');
  if (dash != std::string_view::npos) {
    for (char c : in.substr(0, dash)) out.push_back(static_cast<unsigned char>(c));
    in.remove_prefix(dash + 1);
  }
  std::uint32_t n = 128, bias = 72, i = 0;
  for (std::size_t p = 0; p < in.size();) {
    const std::uint32_t old_i = i;
    for (std::uint32_t w = 1, k = base;; k += base) {
      if (p >= in.size()) return std::nullopt;
      const char c = in[p++];
      const std::uint32_t d = c >= 'a' && c <= 'z' ? c - 'a' : c >= '0' && c <= '9' ? c - '0' + 26 : base;
      if (d >= base) return std::nullopt;
      i += d * w;
      const std::uint32_t t = k <= bias ? tmin : k >= bias + tmax ? tmax : k - bias;
      if (d < t) break;
      w *= base - t;
    }
    const auto count = static_cast<std::uint32_t>(out.size() + 1);
    std::uint32_t delta = old_i == 0 ? (i - old_i) / damp : (i - old_i) / 2;
    delta += delta / count;
    std::uint32_t k = 0;
    for (; delta > ((base - tmin) * tmax) / 2; k += base) delta /= base - tmin;
    bias = k + (base * delta) / (delta + skew);
    n += i / count;
    i %= count;
    out.insert(out.begin() + i, static_cast<char32_t>(n));
    ++i;
  }
  return out;
}

// A host's labels in Unicode, Extension J written as the stand-in ideograph.
std::optional<std::string> unicode_host(const std::string& host) {
  std::string out;
  std::size_t from = 0;
  for (;;) {
    const auto dot = host.find('.', from);
    const std::string label = host.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
    if (label.starts_with("xn--")) {
      auto decoded = punycode_decode(std::string_view(label).substr(4));
      if (!decoded) return std::nullopt;
      out += as_newer_data_sees_it(utf8_of(*decoded));
    } else {
      out += label;
    }
    if (dot == std::string::npos) return out;
    out += '.';
    from = dot + 1;
  }
}

// Expected a host, holds a listed code point, and as the newer data sees it
// the parser gives exactly that host (for Extension J, label for label in
// Unicode, the ideographs standing in for one another).
bool is_known_difference(const std::string& input, const nlohmann::json& output) {
  if (output.is_null() || !has_changed_code_point(input)) return false;
  const auto u = url::parse("https://" + as_newer_data_sees_it(input) + "/x");
  if (!u) return false;
  const std::string want = output;
  if (u->hostname() == want) return true;
  const auto got = unicode_host(u->hostname()), expected = unicode_host(want);
  return got && expected && *got == *expected;
}

std::string report(const std::vector<std::string>& failures) {
  std::string out;
  for (const auto& f : failures) out += f + "\n";
  return out;
}

// One row through the URL constructor: "https://" + input + "/x".
void check_through_parser(const std::string& input, const nlohmann::json& output, std::vector<std::string>& failures) {
  const auto u = url::parse("https://" + input + "/x");
  const std::string where = nlohmann::json(input).dump();
  if (output.is_null()) {
    if (u) failures.push_back(where + ": parsed with host " + u->hostname() + ", expected failure");
    return;
  }
  const std::string want = output;
  if (!u) {
    failures.push_back(where + ": failed, expected " + want);
    return;
  }
  if (u->host_port() != want || u->hostname() != want || u->pathname() != "/x" || u->href() != "https://" + want + "/x")
    failures.push_back(where + ": gave " + u->href() + ", expected host " + want);
}

TEST(WptIdna, ToAsciiTable) {
  const auto table = wpt::load("toascii.json");
  std::vector<std::string> failures;
  int rows = 0, excused = 0;
  for (const auto& row : table) {
    if (!row.is_object()) continue;
    ++rows;
    const std::string input = row["input"];
    std::vector<std::string> row_failures;
    check_through_parser(input, row["output"], row_failures);
    if (!row_failures.empty() && is_known_difference(input, row["output"])) {
      ++excused;
      continue;
    }
    failures.insert(failures.end(), row_failures.begin(), row_failures.end());
    for (const bool hostname : {false, true}) {
      auto u = url::parse("https://x/x");
      ASSERT_TRUE(u);
      if (hostname)
        url::set_hostname(*u, input);
      else
        url::set_host(*u, input);
      const std::string got = hostname ? u->hostname() : u->host_port();
      const std::string want = row["output"].is_null() ? "x" : row["output"].get<std::string>();
      if (got != want)
        failures.push_back(nlohmann::json(input).dump() + (hostname ? " .hostname" : " .host") + ": " + got +
                           " != " + want);
    }
  }
  EXPECT_GT(rows, 80);
  std::cout << "toascii: " << excused << " rows differ by newer Unicode data\n";
  EXPECT_TRUE(failures.empty()) << failures.size() << " failing rows:\n" << report(failures);
}

TEST(WptIdna, IdnaTestV2Table) {
  const auto table = wpt::load("IdnaTestV2.json");
  std::vector<std::string> failures;
  int rows = 0, excused = 0;
  for (const auto& row : table) {
    if (!row.is_object()) continue;
    const std::string input = row["input"];
    if (input.empty()) continue;  // "https:///x" is another question
    ++rows;
    std::vector<std::string> row_failures;
    check_through_parser(input, row["output"], row_failures);
    if (!row_failures.empty() && is_known_difference(input, row["output"])) {
      ++excused;
      continue;
    }
    failures.insert(failures.end(), row_failures.begin(), row_failures.end());
  }
  EXPECT_GT(rows, 2000);
  std::cout << "IdnaTestV2: " << excused << " rows differ by newer Unicode data\n";
  EXPECT_TRUE(failures.empty()) << failures.size() << " failing rows:\n" << report(failures);
}

}  // namespace
