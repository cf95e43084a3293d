// The pattern object's own surface: regexp-group detection, component
// replacement, groups in exec() results, and refusal of malformed input.
#include <gtest/gtest.h>

#include <string>

#include "urlpattern/urlpattern.hpp"

namespace {

// Exercises URLPattern through its public calls: create, set_component, test, exec and
// has_regexp_groups. The tables pair a source with the answer wanted from it, and the other tests
// change or query one pattern step by step. A refusal shows as an empty result from create or
// false from set_component, and a URL that does not parse counts as no match.
TEST(UrlPatternApi, HasRegexpGroups) {
  struct Case {
    const char* pattern;
    bool expected;
  };
  // One regexp group in whichever component is enough: the last rows place it in the host and in
  // the search.
  const Case cases[] = {
      {"https://example.com/*", false},
      {"https://example.com/:id", false},
      {"https://example.com/{a}?", false},
      {"https://example.com/(\\d+)", true},
      {"https://example.com/:id(\\d+)", true},
      {"https://example.com/:id(.*)", false},        // the full wildcard is no regexp
      {"https://example.com/:id([^\\/]+?)", false},  // nor is the segment wildcard
      {"https://(www|api).example.com/", true},
      {"https://example.com/?(a|b)", true},
  };
  for (const Case& c : cases) {
    auto p = urlpattern::URLPattern::create(c.pattern);
    ASSERT_TRUE(p) << c.pattern;
    EXPECT_EQ(p->has_regexp_groups(), c.expected) << c.pattern;
  }
}

TEST(UrlPatternApi, SetComponentRecompilesOneComponent) {
  auto p = urlpattern::URLPattern::create("https://example.com/a");
  ASSERT_TRUE(p);
  // Three kinds of bad value: a group left open, a ":" without a name, and a host containing a
  // space.
  EXPECT_FALSE(p->set_component("pathname", "/(unclosed"));
  EXPECT_FALSE(p->set_component("pathname", "/:"));
  EXPECT_FALSE(p->set_component("hostname", "bad host"));
  EXPECT_FALSE(p->set_component("fragment", "*"));  // not a component name
  EXPECT_EQ(p->pathname(), "/a");                   // refusals change nothing
  // The earlier compiled pathname must still work, not just its string.
  EXPECT_TRUE(p->test("https://example.com/a"));

  ASSERT_TRUE(p->set_component("pathname", "/items/:id"));
  EXPECT_EQ(p->pathname(), "/items/:id");
  const auto r = p->exec("https://example.com/items/42");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->pathname.groups.at("id"), "42");
  // ":id" alone is a segment wildcard, so the answer stays false until the search below receives
  // "(x|y)".
  EXPECT_FALSE(p->has_regexp_groups());
  // The braces make the second "80" optional, so the port may be "80" or "8080".
  ASSERT_TRUE(p->set_component("port", "80{80}?"));
  EXPECT_TRUE(p->test("https://example.com:8080/items/1"));
  // Without an explicit port the port text is empty, which is neither "80" nor "8080".
  EXPECT_FALSE(p->test("https://example.com/items/1"));
  ASSERT_TRUE(p->set_component("search", "(x|y)"));
  EXPECT_TRUE(p->has_regexp_groups());
  // 80 is not the default port of https, so the parser keeps it and the port pattern has something
  // to match.
  EXPECT_TRUE(p->test("https://example.com:80/items/1?y"));
}

TEST(UrlPatternApi, ExecGroupsNamedNumberedAndUndefined) {
  // The "/" before ":id" belongs to the optional part. For "/books/rest/of/it" the optional part
  // takes "/rest", and the unnamed wildcard receives what follows the next slash, "of/it".
  auto p = urlpattern::URLPattern::create("https://example.com/:kind/:id?/*");
  ASSERT_TRUE(p);
  auto r = p->exec("https://example.com/books/rest/of/it");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->pathname.input, "/books/rest/of/it");
  EXPECT_EQ(r->pathname.groups.at("kind"), "books");
  EXPECT_EQ(r->pathname.groups.at("id"), "rest");
  EXPECT_EQ(r->pathname.groups.at("0"), "of/it");

  auto q = urlpattern::URLPattern::create("https://example.com/:kind{/:id}?");
  ASSERT_TRUE(q);
  r = q->exec("https://example.com/books");
  ASSERT_TRUE(r);
  // A named group that took no part in the match keeps its key but has no value, so a caller can
  // tell it from an empty match. Checking the count first keeps at() from throwing.
  ASSERT_EQ(r->pathname.groups.count("id"), 1u);
  EXPECT_FALSE(r->pathname.groups.at("id").has_value());
}

TEST(UrlPatternApi, RefusesMalformedPatterns) {
  struct Case {
    const char* pattern;
    bool accepted;
  };
  const Case cases[] = {
      {"/relative/without/base", false},
      {"https://example.com/:a/:a", false},   // the same name twice
      {"https://example.com/(a(b))", false},  // a capture inside a regexp group
      {"https://example.com/(a(?:b))", true},
      {"https://example.com/([^/]+?)", false},  // "/" needs its backslash in a class
      {"https://example.com/(\\H)", false},     // not an escape of the script syntax
      {"https://example.com/(a*+)", false},     // two quantifiers
      {"https://example.com/(a{2,1})", false},  // a quantifier out of order
      {"https://example.com/(a{1,2}?)", true},
      {"https://example.com/([a-z--b])", false},  // a range as a set operand
      {"https://example.com/([a&&b-c])", false},
      {"https://example.com/([[a-z]--[b]])", true},
      {"https://example.com/(a$$)", true},    // two end assertions
      {"https://example.com/([$$])", false},  // a reserved double inside a class
      {"https://example.com/([\\$\\$])", true},
      {"https://example.com/(\\k<n>)", false},  // no such group
      {"https://example.com/((?<n>a)\\k<n>)", true},
  };
  for (const Case& c : cases) EXPECT_EQ(urlpattern::URLPattern::create(c.pattern).has_value(), c.accepted) << c.pattern;
  // A base that does not parse makes creation fail, while the same relative pattern is accepted
  // with a valid base on the next line.
  EXPECT_FALSE(urlpattern::URLPattern::create("/a", std::string_view("not a base")));
  EXPECT_TRUE(urlpattern::URLPattern::create("/a", std::string_view("https://example.com")));
}

TEST(UrlPatternApi, InputsThatDoNotParseMatchNothing) {
  // An empty init leaves every component as a wildcard, so a false answer below can come only from
  // the input itself.
  auto p = urlpattern::URLPattern::create(urlpattern::URLPatternInit{});
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->test("no scheme"));
  EXPECT_FALSE(p->test("/x", std::string_view("also not a url")));
  EXPECT_TRUE(p->test("/x", std::string_view("https://example.com")));
  // "nope" is not a valid port, and the match fails although the port pattern is a wildcard.
  urlpattern::URLPatternInit bad_port;
  bad_port.port = "nope";
  EXPECT_FALSE(p->test(bad_port));
  EXPECT_FALSE(p->exec(bad_port));
}

}  // namespace
