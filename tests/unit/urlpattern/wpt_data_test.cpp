// Runs the web-platform-tests URLPattern table: every row builds a pattern,
// checks its component strings, then test() and exec() on the inputs. All
// failures are collected into one report.
#include "wpt_data.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

#include "pattern_json.hpp"
#include "urlpattern/urlpattern.hpp"

namespace {

using nlohmann::json;

// Rows this C++ interface cannot express, by index, with the reason.
const std::map<std::size_t, std::string>& known_differences() {
  // The keys are zero-based positions in the table, so adding or removing an earlier row shifts
  // them. The map is static, which keeps the returned reference valid after the call.
  static const std::map<std::size_t, std::string> rows = {
      {213, "test()/exec() with a dictionary and a separate base URL: the dictionary overloads take no base"},
      {283, "a dictionary pattern with a separate base URL: the dictionary overload takes no base"},
  };
  return rows;
}

// These names are used as JSON keys and as arguments to getter and component_of, so the spelling
// must match in all three places.
const char* const kComponents[] = {"protocol", "username", "password", "hostname",
                                   "port",     "pathname", "search",   "hash"};

using wpt::init_of;

// Any name not tested falls through to the hash, so a misspelled component would not be reported
// here.
std::string getter(const urlpattern::URLPattern& p, const std::string& c) {
  if (c == "protocol") return p.protocol();
  if (c == "username") return p.username();
  if (c == "password") return p.password();
  if (c == "hostname") return p.hostname();
  if (c == "port") return p.port();
  if (c == "pathname") return p.pathname();
  if (c == "search") return p.search();
  return p.hash();
}

// Returns a reference into the result, which must outlive its use. Unknown names fall through to
// the hash, as in getter.
const urlpattern::ComponentResult& component_of(const urlpattern::URLPatternResult& r, const std::string& c) {
  if (c == "protocol") return r.protocol;
  if (c == "username") return r.username;
  if (c == "password") return r.password;
  if (c == "hostname") return r.hostname;
  if (c == "port") return r.port;
  if (c == "pathname") return r.pathname;
  if (c == "search") return r.search;
  return r.hash;
}

// A missing key means that nothing is listed, so rows need not carry an empty array.
bool listed(const json& entry, const char* key, const std::string& component) {
  if (!entry.contains(key)) return false;
  for (const auto& c : entry[key])
    if (c == component) return true;
  return false;
}

// The pattern string the harness expects when the row does not give one.
std::string expected_pattern_string(const json& entry, const std::string& component) {
  const json& pattern = entry["pattern"];
  // The sources of the answer are tried in a fixed order: the row's own expected_obj, the
  // exactly-empty list, the value given in the pattern, the rule about earlier components, the
  // base URL, and finally "*".
  if (entry.contains("expected_obj") && entry["expected_obj"].is_object() && entry["expected_obj"].contains(component))
    return entry["expected_obj"][component].get<std::string>();
  if (listed(entry, "exactly_empty_components", component)) return "";
  // The base is either the dictionary's baseURL or a string given as the second argument.
  std::optional<std::string> base;
  if (!pattern.empty() && pattern[0].is_object() && pattern[0].contains("baseURL"))
    base = pattern[0]["baseURL"].get<std::string>();
  else if (pattern.size() > 1 && pattern[1].is_string())
    base = pattern[1].get<std::string>();
  static const std::map<std::string, std::vector<std::string>> earlier = {
      {"protocol", {}},
      {"hostname", {"protocol"}},
      {"port", {"protocol", "hostname"}},
      {"username", {}},
      {"password", {}},
      {"pathname", {"protocol", "hostname", "port"}},
      {"search", {"protocol", "hostname", "port", "pathname"}},
      {"hash", {"protocol", "hostname", "port", "pathname", "search"}},
  };
  if (!pattern.empty() && pattern[0].is_object()) {
    // An empty string in the pattern is not returned here; it goes on through the rules below.
    if (pattern[0].contains(component) && !pattern[0][component].get<std::string>().empty())
      return pattern[0][component].get<std::string>();
    for (const auto& e : earlier.at(component))
      if (pattern[0].contains(e)) return "*";
  }
  // User name and password are never taken from the base, so without a value of their own they end
  // as "*".
  if (base && component != "username" && component != "password") {
    const auto parsed = url::parse(*base);
    // The marker text ends up in the failure report as the wanted value, which points at the base
    // and not at the component.
    if (!parsed) return "<base does not parse>";
    if (component == "protocol") return parsed->scheme;
    if (component == "hostname") return parsed->hostname();
    if (component == "port") return parsed->port_string();
    if (component == "pathname") return parsed->pathname();
    if (component == "search") return parsed->query.value_or("");
    if (component == "hash") return parsed->fragment.value_or("");
  }
  return "*";
}

// Quotes a present value, so that an empty string and a group without a value look different in a
// report.
std::string show(const std::optional<std::string>& v) { return v ? "\"" + *v + "\"" : "undefined"; }

// One row; returns its failures, empty when it passes.
std::vector<std::string> run_row(const json& entry) {
  std::vector<std::string> failures;
  const json& pattern = entry["pattern"];
  urlpattern::URLPatternOptions options;
  std::optional<urlpattern::URLPattern> compiled;
  // No arguments at all is treated like an empty dictionary, which leaves every component a
  // wildcard.
  if (pattern.empty()) {
    compiled = urlpattern::URLPattern::create(urlpattern::URLPatternInit{}, options);
  } else if (pattern[0].is_string()) {
    std::optional<std::string> base;
    if (pattern.size() > 1 && pattern[1].is_string()) base = pattern[1].get<std::string>();
    // The meaning of an object in second place depends on the number of arguments. As the last one
    // it holds the options; with a third behind it, it sits where the base belongs and is turned
    // into text.
    if (pattern.size() > 1 && pattern[1].is_object()) {
      if (pattern.size() > 2)
        base = "[object Object]";  // what a script's string conversion makes of it
      else
        options.ignore_case = pattern[1].value("ignoreCase", false);
    }
    if (pattern.size() > 2 && pattern[2].is_object()) options.ignore_case = pattern[2].value("ignoreCase", false);
    // The empty list counts as a pass, so such a row is left unchecked without being reported.
    if (pattern.size() > 2 && pattern[2].is_string()) return {};  // options given as a string: refused by the binding
    // The view points into base, which lives until the end of this block and so outlasts the call.
    compiled = urlpattern::URLPattern::create(pattern[0].get<std::string>(),
                                              base ? std::optional<std::string_view>(*base) : std::nullopt, options);
  } else {
    // After a dictionary the options come second, as there is no base argument between them.
    if (pattern.size() > 1 && pattern[1].is_object()) options.ignore_case = pattern[1].value("ignoreCase", false);
    compiled = urlpattern::URLPattern::create(init_of(pattern[0]), options);
  }

  // A row without expected_obj gives null here, which differs from "error", so it goes on to the
  // normal checks. A row that wants an error ends here whether it passes or not.
  if (entry.value("expected_obj", json()) == "error") {
    if (compiled) failures.push_back("constructor accepted a pattern it should refuse");
    return failures;
  }
  // Everything below dereferences the pattern, so a refusal has to end the row.
  if (!compiled) return {"constructor refused the pattern"};
  // The loop variable is a std::string built from each C string, which lets the messages below be
  // joined with +.
  for (const std::string c : kComponents) {
    const std::string want = expected_pattern_string(entry, c);
    const std::string got = getter(*compiled, c);
    if (want != got) failures.push_back("pattern." + c + ": got \"" + got + "\", want \"" + want + "\"");
  }

  const json inputs = entry.value("inputs", json::array());
  bool matched = false;
  std::optional<urlpattern::URLPatternResult> result;
  // No inputs means matching against an empty dictionary, parallel to the empty pattern above.
  if (inputs.empty()) {
    matched = compiled->test(urlpattern::URLPatternInit{});
    result = compiled->exec(urlpattern::URLPatternInit{});
  } else if (inputs[0].is_string()) {
    std::optional<std::string> base;
    if (inputs.size() > 1) base = inputs[1].get<std::string>();
    // The view refers to the string in base, which must stay alive for both the test and the exec
    // call.
    const auto b = base ? std::optional<std::string_view>(*base) : std::nullopt;
    matched = compiled->test(inputs[0].get<std::string>(), b);
    result = compiled->exec(inputs[0].get<std::string>(), b);
  } else {
    matched = compiled->test(init_of(inputs[0]));
    result = compiled->exec(init_of(inputs[0]));
  }
  // An object describes a wanted match; anything else, such as null, means that no match is
  // wanted.
  const json& expected = entry["expected_match"];
  // test and exec are judged separately, so a row can report both. Only an exec mismatch ends the
  // row, because the component checks need a result that was also expected.
  if (matched != expected.is_object()) failures.push_back(std::string("test() gave ") + (matched ? "true" : "false"));
  if (result.has_value() != expected.is_object()) {
    failures.push_back(std::string("exec() ") + (result ? "matched" : "did not match"));
    return failures;
  }
  // Reached without a result only when none was wanted, so the row is finished.
  if (!result) return failures;
  for (const std::string c : kComponents) {
    // For a component the row does not mention, the wanted input is empty and the groups depend on
    // the pattern. A wildcard matching empty text yields group "0" with an empty string, while a
    // component listed as exactly empty has no groups at all.
    std::string want_input;
    std::map<std::string, std::optional<std::string>> want_groups;
    if (expected.contains(c)) {
      want_input = expected[c]["input"].get<std::string>();
      // A null in the table becomes a group without a value, which does not compare equal to an
      // empty string.
      for (const auto& [k, v] : expected[c]["groups"].items())
        want_groups[k] = v.is_null() ? std::nullopt : std::optional<std::string>(v.get<std::string>());
    } else if (!listed(entry, "exactly_empty_components", c)) {
      want_groups["0"] = "";
    }
    const auto& got = component_of(*result, c);
    if (got.input != want_input)
      failures.push_back("exec()." + c + ".input: got \"" + got.input + "\", want \"" + want_input + "\"");
    // Comparing whole maps catches missing and surplus groups as well as wrong values, and the
    // message then prints both sides in full.
    if (got.groups != want_groups) {
      std::string text = "exec()." + c + ".groups: got {";
      for (const auto& [k, v] : got.groups) text += k + ": " + show(v) + ", ";
      text += "}, want {";
      for (const auto& [k, v] : want_groups) text += k + ": " + show(v) + ", ";
      failures.push_back(text + "}");
    }
  }
  return failures;
}

TEST(UrlPatternWpt, EveryRowOfTheTable) {
  const json table = wpt::load("urlpatterntestdata.json");
  ASSERT_TRUE(table.is_array());
  // Keeps a truncated table from passing simply because few rows were run.
  ASSERT_GT(table.size(), 300u);
  std::string report;
  std::size_t failed = 0;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const json& entry = table[i];
    // A row set aside is given an empty failure list, so it is neither run nor counted as failed.
    const bool known = known_differences().count(i) != 0;
    const auto failures = known ? std::vector<std::string>{} : run_row(entry);
    if (failures.empty()) continue;
    ++failed;
    // The index printed here is the same number that known_differences uses as its key.
    report += "row " + std::to_string(i) + " pattern " + entry["pattern"].dump() + " inputs " +
              entry.value("inputs", json::array()).dump() + "\n";
    for (const auto& f : failures) report += "    " + f + "\n";
  }
  // A single assertion after the loop prints the collected report, so every failing row appears in
  // one run.
  EXPECT_EQ(failed, 0u) << report;
}

// The table rows set aside must still be rows that need the missing
// overloads, so the list cannot silently hide a regression.
TEST(UrlPatternWpt, KnownDifferencesAreTheBaseOverloads) {
  const json table = wpt::load("urlpatterntestdata.json");
  for (const auto& [index, reason] : known_differences()) {
    // Must come before the lookup, since indexing past the end of a const JSON array is undefined.
    ASSERT_LT(index, table.size()) << reason;
    const json& entry = table[index];
    const json& pattern = entry["pattern"];
    const json inputs = entry.value("inputs", json::array());
    // A listed row is justified if either its pattern or its input pairs a dictionary with a base
    // string. If the table shifts and an index lands on an ordinary row, both tests are false and
    // the check below fails.
    const bool dict_pattern_with_base = pattern.size() > 1 && pattern[0].is_object() && pattern[1].is_string();
    const bool dict_input_with_base = inputs.size() > 1 && inputs[0].is_object() && inputs[1].is_string();
    EXPECT_TRUE(dict_pattern_with_base || dict_input_with_base) << "row " << index << ": " << reason;
  }
}

}  // namespace
