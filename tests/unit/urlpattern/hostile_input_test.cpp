// Deep nesting and runaway backtracking end in a refusal or a failed match,
// never in a blown stack or a hang.
#include <gtest/gtest.h>

#include <string>

#include "urlpattern/regex.hpp"
#include "urlpattern/urlpattern.hpp"

namespace {

// Builds very long or deeply nested sources by repetition and checks that compiling and matching
// them comes to an end. The helper reserves the full length first, so appending 50000 pieces does
// not reallocate repeatedly. The tests cover nesting in the pattern syntax and in the expression
// syntax, a pattern with hundreds of named groups, and an expression whose match attempts grow
// exponentially.
std::string repeat(const std::string& piece, std::size_t n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

TEST(UrlPatternHostile, DeepNestingIsRefusedOrCompiledWithoutRecursion) {
  const std::size_t depth = 50000;
  EXPECT_FALSE(urlpattern::URLPattern::create("https://example.com/" + repeat("{", depth)));
  EXPECT_FALSE(urlpattern::URLPattern::create("https://example.com/" + repeat("{a", depth) + repeat("}", depth)));
  EXPECT_FALSE(urlpattern::URLPattern::create("https://example.com/(" + repeat("[", depth) + ")"));
  EXPECT_FALSE(urlpattern::URLPattern::create("https://example.com/(" + repeat("(?:", depth) + "a)"));
  // Balanced non-capturing nesting: whatever the engine decides, it answers.
  auto nested =
      urlpattern::URLPattern::create("https://example.com/(" + repeat("(?:", 2000) + "a" + repeat(")", 2000) + ")");
  // Both refusal and success are accepted here, but a pattern that compiles must also match
  // correctly.
  if (nested) {
    EXPECT_TRUE(nested->test("https://example.com/a"));
  }
  // Calls the expression compiler directly, without the pattern parser in front. The source is "a"
  // wrapped in 50000 nested classes, which still means just "a".
  auto classes = urlpattern::detail::CompiledRegexp::compile(
      U"^" + std::u32string(depth, U'[') + U"a" + std::u32string(depth, U']') + U"$", false);
  if (classes) {
    EXPECT_TRUE(classes->test("a"));
  }
}

TEST(UrlPatternHostile, ManyPartsCompileAndMatch) {
  std::string pattern = "https://example.com";
  std::string address = "https://example.com";
  for (int i = 0; i < 300; ++i) {
    // Segment i of the address is the number i, so group "p299" must hold "299".
    pattern += "/:p" + std::to_string(i);
    address += "/" + std::to_string(i);
  }
  auto p = urlpattern::URLPattern::create(pattern);
  ASSERT_TRUE(p);
  const auto r = p->exec(address);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->pathname.groups.at("p299"), "299");
}

TEST(UrlPatternHostile, RunawayBacktrackingEndsAsNoMatch) {
  // Forty "a" characters can be split into runs in 2^39 ways, and without a closing "b" a plain
  // backtracking search would try them all.
  auto p = urlpattern::URLPattern::create(urlpattern::URLPatternInit{.pathname = std::string("/((?:a+)+)b")});
  ASSERT_TRUE(p);
  const std::string address = "https://example.com/" + std::string(40, 'a');
  EXPECT_FALSE(p->test(address));
  EXPECT_FALSE(p->exec(address));
}

}  // namespace
