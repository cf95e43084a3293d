// The plain matcher (fixed text and "*" without the expression engine) must
// give the expression's answers: every component pattern of the
// web-platform-tests URLPattern table against every text that table feeds
// that component, plus texts that trip the shortcuts (line ends, malformed
// UTF-8, pieces that overlap).
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

#include "pattern_json.hpp"
#include "url/url.hpp"
#include "urlpattern/component.hpp"
#include "urlpattern/urlpattern.hpp"
#include "wpt_data.hpp"

namespace {

using nlohmann::json;

// Checks that two ways of matching a component, test and exec against test_with_regexp and
// exec_with_regexp, give equal answers. The first test gathers compiled pattern strings and input
// texts from the conformance table, then crosses every pattern of a component with every text of
// that component. Smaller tests add hand-picked pieces and compare parsed-URL input with text
// input. The order of these names is the index used by all the eight-element arrays below, so it
// must change together with pattern_strings and values_of.
constexpr std::array<const char*, 8> kNames = {"protocol", "username", "password", "hostname",
                                               "port",     "pathname", "search",   "hash"};

// Reads the strings back from the compiled pattern, so later steps compile the normalized form and
// not the table's source. The order follows kNames.
std::array<std::string, 8> pattern_strings(const urlpattern::URLPattern& p) {
  return {p.protocol(), p.username(), p.password(), p.hostname(), p.port(), p.pathname(), p.search(), p.hash()};
}

// Splits a parsed URL into the texts a component matcher receives, in the order of kNames. An
// absent host, port, query or fragment becomes an empty string.
std::array<std::string, 8> values_of(const url::Url& u) {
  return {u.scheme,
          u.username,
          u.password,
          u.host.value_or(""),
          u.port ? std::to_string(*u.port) : "",
          u.pathname(),
          u.query.value_or(""),
          u.fragment.value_or("")};
}

// patterns and ignore_case run in parallel and must grow together. The texts are not tied to the
// pattern of their row; they are pooled by component, and the sets drop duplicates.
struct Corpus {
  std::vector<std::array<std::string, 8>> patterns;  // with ignore_case at [i]
  std::vector<bool> ignore_case;
  std::array<std::set<std::string>, 8> texts;
};

// Walks the table once and collects both sides of the comparison. Expected results are not judged
// here; their "input" strings serve only as more texts.
Corpus build_corpus() {
  const json table = wpt::load("urlpatterntestdata.json");
  Corpus corpus;
  for (const json& row : table) {
    const json& pattern = row["pattern"];
    // A row without pattern arguments is skipped as a whole, inputs included.
    if (pattern.empty()) continue;
    bool ignore_case = false;
    std::optional<std::string> base;
    // The arguments after the first are told apart by type: an object may carry ignoreCase, and a
    // string is the base URL.
    for (std::size_t k = 1; k < pattern.size(); ++k) {
      if (pattern[k].is_object() && pattern[k].contains("ignoreCase"))
        ignore_case = pattern[k]["ignoreCase"].get<bool>();
      if (pattern[k].is_string()) base = pattern[k].get<std::string>();
    }
    std::optional<urlpattern::URLPattern> compiled;
    if (pattern[0].is_string()) {
      compiled = urlpattern::URLPattern::create(pattern[0].get<std::string>(), base, {ignore_case});
    } else if (pattern[0].is_object()) {
      // The dictionary overload takes no separate base, so a base string found above is not used
      // in this branch.
      urlpattern::URLPatternInit init = wpt::init_of(pattern[0]);
      compiled = urlpattern::URLPattern::create(init, {ignore_case});
    }
    // A refused pattern adds no strings, but the inputs of its row are still collected below.
    if (compiled) {
      corpus.patterns.push_back(pattern_strings(*compiled));
      corpus.ignore_case.push_back(ignore_case);
    }
    const json inputs = row.value("inputs", json::array());
    if (!inputs.empty() && inputs[0].is_string()) {
      // An empty string stands for no base, which selects the one-argument parse.
      const auto b = inputs.size() > 1 && inputs[1].is_string() ? inputs[1].get<std::string>() : std::string();
      const auto parsed =
          b.empty() ? url::parse(inputs[0].get<std::string>()) : url::parse(inputs[0].get<std::string>(), b);
      if (parsed) {
        const auto values = values_of(*parsed);
        for (std::size_t i = 0; i < 8; ++i) corpus.texts[i].insert(values[i]);
      }
    }
    for (std::size_t i = 0; i < 8; ++i) {
      // Dictionary inputs go in as written, without passing through the URL parser, so texts that
      // a parsed URL would not hold are tried too.
      if (!inputs.empty() && inputs[0].is_object() && inputs[0].contains(kNames[i]))
        corpus.texts[i].insert(inputs[0][kNames[i]].get<std::string>());
      // The default is a null value, so rows without an expected match fail the is_object test and
      // add nothing.
      const json& expected = row.value("expected_match", json());
      if (expected.is_object() && expected.contains(kNames[i]) && expected[kNames[i]].contains("input"))
        corpus.texts[i].insert(expected[kNames[i]]["input"].get<std::string>());
    }
  }
  // Texts the shortcuts must hand back to the expression or refuse alike.
  const char* const hostile[] = {"",
                                 "\n",
                                 "a\nb",
                                 "\r",
                                 "x\xE2\x80\xA8y",
                                 "\xE2\x80\xA9",
                                 "\xFF",
                                 "a\xC3",
                                 "\xED\xA0\x80",
                                 "\xEF\xBF\xBD",
                                 "caf\xC3\xA9",
                                 "\t",
                                 "foo",
                                 "foobar",
                                 "/foo/bar",
                                 "/",
                                 "bar/foo",
                                 ".example.com",
                                 "a.example.com",
                                 "example.com",
                                 "https",
                                 "http",
                                 "8080",
                                 "*",
                                 "foofoo",
                                 "/foo\n/bar",
                                 "%2e",
                                 "a.b.c"};
  // Every component gets the whole list, even where a URL could not produce such a text, because
  // the two matchers must agree on arbitrary bytes.
  for (auto& texts : corpus.texts)
    for (const char* text : hostile) texts.insert(text);
  return corpus;
}

// A fatal failure here returns from this helper only, so the calling loop goes on with its next
// text. Two empty results count as agreement.
void expect_same_groups(const std::optional<urlpattern::ComponentResult>& fast,
                        const std::optional<urlpattern::ComponentResult>& full, const std::string& where) {
  ASSERT_EQ(fast.has_value(), full.has_value()) << where;
  if (!fast) return;
  EXPECT_EQ(fast->input, full->input) << where;
  EXPECT_EQ(fast->groups, full->groups) << where;
}

TEST(UrlPatternPlainMatcher, AgreesWithTheExpressionOnTheWptTable) {
  const Corpus corpus = build_corpus();
  // Guards against a table that loads but yields few patterns, which would make the comparison
  // below nearly empty.
  ASSERT_GT(corpus.patterns.size(), 200u);
  std::size_t compared = 0;
  for (std::size_t p = 0; p < corpus.patterns.size(); ++p) {
    const auto& strings = corpus.patterns[p];
    // The protocol is compiled first because the other components need to know whether it matches
    // a special scheme. No such answer exists yet, so false is passed for it here.
    auto protocol = urlpattern::detail::compile_named("protocol", strings[0], false, corpus.ignore_case[p]);
    ASSERT_TRUE(protocol) << strings[0];
    const bool special = protocol->matches_special_scheme();
    for (std::size_t i = 0; i < 8; ++i) {
      auto component = urlpattern::detail::compile_named(kNames[i], strings[i], special, corpus.ignore_case[p]);
      // The strings came from patterns that already compiled, so each must compile again from its
      // own normalized form.
      ASSERT_TRUE(component) << kNames[i] << " " << strings[i];
      for (const auto& text : corpus.texts[i]) {
        const std::string where = std::string(kNames[i]) + " pattern \"" + strings[i] + "\" text \"" + text + "\"";
        // The fatal form ends the whole test at the first disagreement, instead of printing one
        // for each of thousands of pairs.
        ASSERT_EQ(component->test(text), component->test_with_regexp(text)) << where;
        expect_same_groups(component->exec(text), component->exec_with_regexp(text), where);
        ++compared;
      }
    }
  }
  // Confirms that the three nested loops really ran over a large number of pairs.
  EXPECT_GT(compared, 10000u);
}

// Patterns whose pieces the plain matcher splits in every way it can.
TEST(UrlPatternPlainMatcher, AgreesWithTheExpressionOnPieceEdgeCases) {
  struct Case {
    const char* pattern;
    std::vector<std::string> texts;
  };
  // The texts probe how fixed pieces may sit. "ab*ba" needs four characters, so "aba" must fail
  // although it both starts with "ab" and ends with "ba", while "abba" matches with an empty
  // wildcard. "*a*a*" needs two separate "a" characters, so "a" fails and "aa" matches.
  const std::vector<Case> cases = {
      {"*", {"", "a", "a\nb", "\xE2\x80\xA8", "\xFF"}},
      {"ab*ba", {"aba", "abba", "abxba", "ab\nba", "ab", "ba"}},
      {"*a*a*", {"", "a", "aa", "aXa", "a\na", "baab"}},
      {"**", {"", "x", "\n"}},
      {"*.*", {".", "a.b", "ab", "a\n.b"}},
      {"x", {"x", "X", "", "xx"}},
  };
  for (const auto& c : cases) {
    auto component = urlpattern::detail::compile_named("search", c.pattern, false, false);
    ASSERT_TRUE(component) << c.pattern;
    for (const auto& text : c.texts) {
      const std::string where = std::string("pattern \"") + c.pattern + "\" text \"" + text + "\"";
      // Only agreement is asserted; the table holds no expected answers of its own.
      EXPECT_EQ(component->test(text), component->test_with_regexp(text)) << where;
      expect_same_groups(component->exec(text), component->exec_with_regexp(text), where);
    }
  }
}

// The access test reads a parsed URL in place: its answers must be those of
// the same address given as text.
TEST(UrlPatternPlainMatcher, ParsedUrlTestAgreesWithTextTest) {
  // The sources mix an exact host, host wildcards, a fixed path prefix, an optional letter in the
  // protocol and a fixed port, so that different components decide the result.
  const char* const patterns[] = {"https://app.vorel.localhost/*?*#*", "https://*.vorel.localhost/*?*#*",
                                  "https://*.vorel.localhost/app/*", "http{s}?://*:8080/*"};
  const char* const addresses[] = {"https://app.vorel.localhost/app/orchid-desk-line?standalone=1&sv=1.0.0.11",
                                   "https://x.vorel.localhost",
                                   "https://app.vorel.localhost:8080/a#b",
                                   "http://evil.test:8080/app/x",
                                   "https://vorel.localhost/app/",
                                   "https://a.vorel.localhost/%E2%80%A8/x"};
  for (const char* source : patterns) {
    auto pattern = urlpattern::URLPattern::create(source);
    ASSERT_TRUE(pattern) << source;
    for (const char* address : addresses) {
      auto parsed = url::parse(address);
      ASSERT_TRUE(parsed) << address;
      // The same pattern object answers for both forms of the address, so a difference can come
      // only from how the input is read.
      EXPECT_EQ(pattern->test(*parsed), pattern->test(address)) << source << " " << address;
    }
  }
}

}  // namespace
