// The web-platform-tests IDNA tables, run through the URL parser and the
// host setters the way a page would.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "url/url.hpp"
#include "wpt_data.hpp"

namespace {

// ICU here is 72 (Unicode 15.0). These code points changed their UTS #46
// status in later Unicode versions, which the tables follow. A row counts as
// a known difference only when it expects a host, contains one of them, and
// the parser refuses it or gives another host; any other failure is a fault.
struct ChangedCodePoints {
  char32_t first, last;
  const char* change;
};
constexpr ChangedCodePoints kNewerUnicode[] = {
    {0x1E9E, 0x1E9E, "15.1: capital sharp s maps to U+00DF, not \"ss\""},
    {0x10A0, 0x10C5, "16.0: Georgian capitals map to lower case (were disallowed)"},
    {0x10C7, 0x10C7, "16.0: Georgian capital maps to lower case"},
    {0x10CD, 0x10CD, "16.0: Georgian capital maps to lower case"},
    {0x04C0, 0x04C0, "16.0: maps to U+04CF (was disallowed)"},
    {0x2132, 0x2132, "16.0: maps to U+214E (was disallowed)"},
    {0x2183, 0x2183, "16.0: maps to U+2184 (was disallowed)"},
    {0x2F868, 0x2F868, "16.0: CJK compatibility ideograph now mapped"},
    {0x2F874, 0x2F874, "16.0: CJK compatibility ideograph now mapped"},
    {0x2F91F, 0x2F91F, "16.0: CJK compatibility ideograph now mapped"},
    {0x2F95F, 0x2F95F, "16.0: CJK compatibility ideograph now mapped"},
    {0x2F9BF, 0x2F9BF, "16.0: CJK compatibility ideograph now mapped"},
    {0x115F, 0x1160, "16.0: Hangul fillers ignored (were disallowed)"},
    {0x3164, 0x3164, "16.0: Hangul filler ignored"},
    {0xFFA0, 0xFFA0, "16.0: halfwidth Hangul filler ignored"},
    {0x17B4, 0x17B5, "16.0: Khmer inherent vowels ignored"},
    {0x180E, 0x180E, "16.0: Mongolian vowel separator ignored"},
    {0x206A, 0x206F, "16.0: deprecated format characters ignored"},
    {0x1D173, 0x1D17A, "16.0: musical formatting characters ignored"},
    {0x323B0, 0x3347F, "17.0: CJK Extension J, unassigned in 15.0"},
};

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

bool has_changed_code_point(const std::string& input) {
  for (char32_t cp : code_points(input))
    for (const auto& r : kNewerUnicode)
      if (cp >= r.first && cp <= r.last) return true;
  return false;
}

// Expected a host, and its input holds a code point newer data treats otherwise.
bool is_known_difference(const std::string& input, const nlohmann::json& output) {
  return !output.is_null() && has_changed_code_point(input);
}

std::string report(const std::vector<std::string>& failures) {
  std::string out;
  for (const auto& f : failures) out += f + "\n";
  return out;
}

// One row through the URL constructor: "https://" + input + "/x".
void check_through_parser(const std::string& input, const nlohmann::json& output,
                          std::vector<std::string>& failures) {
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
  if (u->host_port() != want || u->hostname() != want || u->pathname() != "/x" ||
      u->href() != "https://" + want + "/x")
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
    if (is_known_difference(input, row["output"])) {
      std::vector<std::string> ignored;
      check_through_parser(input, row["output"], ignored);
      if (!ignored.empty()) ++excused;
      continue;
    }
    check_through_parser(input, row["output"], failures);
    for (const bool hostname : {false, true}) {
      auto u = url::parse("https://x/x");
      ASSERT_TRUE(u);
      if (hostname) url::set_hostname(*u, input);
      else url::set_host(*u, input);
      const std::string got = hostname ? u->hostname() : u->host_port();
      const std::string want = row["output"].is_null() ? "x" : row["output"].get<std::string>();
      if (got != want)
        failures.push_back(nlohmann::json(input).dump() + (hostname ? " .hostname" : " .host") +
                           ": " + got + " != " + want);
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
    if (is_known_difference(input, row["output"])) {
      if (!row_failures.empty()) ++excused;
      continue;
    }
    failures.insert(failures.end(), row_failures.begin(), row_failures.end());
  }
  EXPECT_GT(rows, 2000);
  std::cout << "IdnaTestV2: " << excused << " rows differ by newer Unicode data\n";
  EXPECT_TRUE(failures.empty()) << failures.size() << " failing rows:\n" << report(failures);
}

}  // namespace
