// The web-platform-tests parsing and setter tables, each row checked and
// every failing row reported.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "getters.hpp"
#include "url/url.hpp"
#include "wpt_data.hpp"

namespace {

// Drives the URL parser and its setters from two JSON tables read with wpt::load, using wpt::get
// and wpt::set to reach an attribute by name. Both tests gather a line of text per mismatch and
// assert on the list after the loop, so one bad row does not hide the next. The names below double
// as JSON keys of the expected values and as the attribute names passed to wpt::get.
const char* const kAttributes[] = {"href",     "protocol", "username", "password", "host",
                                   "hostname", "port",     "pathname", "search",   "hash"};

// Joins the collected lines, each ended by a newline; an empty list gives an empty string.
std::string report(const std::vector<std::string>& failures) {
  std::string out;
  for (const auto& f : failures) out += f + "\n";
  return out;
}

TEST(WptUrl, ParsingTable) {
  const auto table = wpt::load("urltestdata.json");
  std::vector<std::string> failures;
  int rows = 0;
  for (const auto& row : table) {
    // Entries that are not objects, such as comment strings, are skipped before the count, so rows
    // holds real cases only.
    if (!row.is_object()) continue;
    ++rows;
    const std::string input = row["input"];
    const bool has_base = !row["base"].is_null();
    const std::string base = has_base ? row["base"].get<std::string>() : "";
    const auto parsed = has_base ? url::parse(input, std::string_view(base)) : url::parse(input);
    const std::string where =
        "input " + nlohmann::json(input).dump() + (has_base ? " base " + nlohmann::json(base).dump() : "");
    // A row without a "failure" key is expected to parse. A failure row ends here either way, as
    // it has no attributes to compare.
    if (row.value("failure", false)) {
      if (parsed) failures.push_back(where + ": parsed as " + parsed->href() + ", expected failure");
      continue;
    }
    if (!parsed) {
      failures.push_back(where + ": failed, expected " + row["href"].get<std::string>());
      continue;
    }
    for (const char* attr : kAttributes) {
      const std::string want = row[attr];
      const std::string got = wpt::get(*parsed, attr);
      if (got != want) failures.push_back(where + ": " + attr + " " + got + " != " + want);
    }
    // Not every row states an origin, so it is compared only where the key is present.
    if (row.contains("origin") && parsed->origin() != row["origin"].get<std::string>())
      failures.push_back(where + ": origin " + parsed->origin());
    // The serialization parses back to itself.
    const auto again = url::parse(parsed->href());
    if (!again || again->href() != parsed->href()) failures.push_back(where + ": href does not parse back to itself");
  }
  // A table that loads empty or short would otherwise pass without checking anything.
  EXPECT_GT(rows, 800);
  EXPECT_TRUE(failures.empty()) << failures.size() << " failing rows:\n" << report(failures);
}

TEST(WptUrl, SettersTable) {
  const auto table = wpt::load("setters_tests.json");
  std::vector<std::string> failures;
  int rows = 0;
  // The top-level key is the attribute to set, and its value is the list of cases for it.
  for (const auto& [attr, cases] : table.items()) {
    if (attr == "comment") continue;
    for (const auto& row : cases) {
      ++rows;
      const std::string href = row["href"];
      const std::string value = row["new_value"];
      // Each case parses its own start address, so no setter sees the changes of an earlier case.
      auto u = url::parse(href);
      const std::string where = href + " ." + attr + " = " + nlohmann::json(value).dump();
      if (!u) {
        failures.push_back(where + ": start address does not parse");
        continue;
      }
      if (!wpt::set(*u, attr, value)) {
        failures.push_back(where + ": no such setter");
        continue;
      }
      // The expected keys can name other attributes than the one set, which checks side effects as
      // well.
      for (const auto& [key, want] : row["expected"].items()) {
        const std::string got = wpt::get(*u, key);
        if (got != want.get<std::string>())
          failures.push_back(where + ": " + key + " " + got + " != " + want.get<std::string>());
      }
    }
  }
  EXPECT_GT(rows, 250);
  EXPECT_TRUE(failures.empty()) << failures.size() << " failing rows:\n" << report(failures);
}

}  // namespace
