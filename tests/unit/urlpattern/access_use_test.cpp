// The access tables' use: a remote origin pattern compiled once from its
// source text, widened to every path, query and fragment, then tested
// against whole page addresses.
#include <gtest/gtest.h>

#include <string>

#include "urlpattern/urlpattern.hpp"

namespace {

// Turns an origin source into a pattern for whole addresses and checks which addresses it admits.
// The helper replaces an empty or "/" path, an empty search and an empty hash with "*", and leaves
// a longer path as written. If the source does not compile, it records a failure and returns a
// pattern for a placeholder host, so the caller still has a valid object. The tests then compare
// one exact-host and one wildcard-host pattern over a table, read the wildcard groups, and check
// that copies do not share state.
urlpattern::URLPattern origin_pattern(const std::string& source) {
  auto pattern = urlpattern::URLPattern::create(source);
  // EXPECT and not ASSERT, because a fatal assertion leaves through a plain return, which a
  // function returning a value cannot compile.
  EXPECT_TRUE(pattern.has_value()) << source;
  if (!pattern) return *urlpattern::URLPattern::create("https://invalid.localhost");
  const std::string path = pattern->pathname();
  if (path.empty() || path == "/") {
    EXPECT_TRUE(pattern->set_component("pathname", "*"));
  }
  if (pattern->search().empty()) {
    EXPECT_TRUE(pattern->set_component("search", "*"));
  }
  if (pattern->hash().empty()) {
    EXPECT_TRUE(pattern->set_component("hash", "*"));
  }
  // The move takes the pattern out of the local holder; returning the dereferenced value directly
  // would copy it.
  return std::move(*pattern);
}

TEST(UrlPatternAccess, OriginPatternsAdmitEveryPathOfTheirOrigin) {
  const urlpattern::URLPattern app = origin_pattern("https://app.vorel.localhost");
  const urlpattern::URLPattern subdomains = origin_pattern("https://*.vorel.localhost");
  EXPECT_EQ(app.protocol(), "https");
  EXPECT_EQ(app.hostname(), "app.vorel.localhost");
  // An empty port pattern admits only addresses without an explicit port, which is why the row
  // with 8443 below is false for both patterns.
  EXPECT_EQ(app.port(), "");
  EXPECT_EQ(app.pathname(), "*");
  EXPECT_EQ(app.search(), "*");
  EXPECT_EQ(app.hash(), "*");
  EXPECT_EQ(subdomains.hostname(), "*.vorel.localhost");

  // The two flags are the expected answers of the exact-host and the wildcard-host pattern, in
  // that order.
  struct Case {
    const char* address;
    bool app, subdomains;
  };
  const Case cases[] = {
      {"https://app.vorel.localhost/app/orchid-desk-line?standalone=1&sv=1.0.0.11", true, true},
      {"https://app.vorel.localhost", true, true},
      {"https://app.vorel.localhost/a/b/../c#frag", true, true},
      {"https://APP.Vorel.LOCALHOST/", true, true},      // hosts are compared as the URL parser writes them
      {"https://app.vorel.localhost:443/", true, true},  // the default port is no port
      {"https://app.vorel.localhost:8443/", false, false},
      {"http://app.vorel.localhost/", false, false},
      {"wss://app.vorel.localhost/", false, false},
      {"https://play.vorel.localhost/x", false, true},
      {"https://a.b.vorel.localhost/", false, true},
      {"https://vorel.localhost/", false, false},      // the bare domain has no label before it
      {"https://evilvorel.localhost/", false, false},  // the label must end with a dot
      {"https://app.vorel.localhost.evil.example/", false, false},
      {"https://app.vorel.localhost./", false, false},
      {"https://evil.example/?https://app.vorel.localhost", false, false},
      {"https://evil.example/#.vorel.localhost", false, false},
      {"not a url", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app.test(c.address), c.app) << c.address;
    EXPECT_EQ(subdomains.test(c.address), c.subdomains) << c.address;
    // The same answers must hold for an already parsed URL. An address that does not parse, such
    // as "not a url", is checked in its text form only.
    if (auto parsed = url::parse(c.address)) {
      EXPECT_EQ(app.test(*parsed), c.app) << "parsed " << c.address;
      EXPECT_EQ(subdomains.test(*parsed), c.subdomains) << "parsed " << c.address;
    }
  }
}

TEST(UrlPatternAccess, WildcardGroupHoldsTheSubdomain) {
  const urlpattern::URLPattern subdomains = origin_pattern("https://*.vorel.localhost");
  const auto result = subdomains.exec("https://a.b.vorel.localhost/p?q#h");
  ASSERT_TRUE(result);
  // Unnamed groups are numbered from "0" in each component separately, so four components can each
  // have a "0". The host wildcard spans dots: with ".vorel.localhost" fixed at the end, "a.b" is
  // left for the group.
  EXPECT_EQ(result->hostname.groups.at("0"), "a.b");
  EXPECT_EQ(result->pathname.groups.at("0"), "/p");
  EXPECT_EQ(result->search.groups.at("0"), "q");
  EXPECT_EQ(result->hash.groups.at("0"), "h");
}

// A copy is an independent pattern: widening one leaves the other alone.
TEST(UrlPatternAccess, CopiesAreIndependent) {
  auto original = urlpattern::URLPattern::create("https://app.vorel.localhost/only");
  ASSERT_TRUE(original);
  urlpattern::URLPattern copy = *original;
  ASSERT_TRUE(copy.set_component("pathname", "*"));
  EXPECT_EQ(original->pathname(), "/only");
  EXPECT_FALSE(original->test("https://app.vorel.localhost/other"));
  EXPECT_TRUE(copy.test("https://app.vorel.localhost/other"));
  // Covers assignment as well as copy construction: the object starts with the widened path "*"
  // and must take over "/only" completely.
  urlpattern::URLPattern assigned = copy;
  assigned = *original;
  EXPECT_EQ(assigned.pathname(), "/only");
}

}  // namespace
