// Expressions keep their script meaning on ICU's engine: ASCII-only \d \w
// \b, "$" only at the very end, "." stopping at line ends, the script's
// white space, Unicode escapes and the "v" flag's class operations.
#include <gtest/gtest.h>

#include <string>

#include "urlpattern/regex.hpp"

namespace {

using urlpattern::detail::CompiledRegexp;

// Compiles script-style expressions with CompiledRegexp and checks how they match, which sources
// are refused, and what the captures hold. Sources are UTF-32 while inputs are UTF-8 byte strings.
// The second argument of compile turns on case-insensitive matching. Matching rows go through both
// test and exec, which must agree on whether there is a match. The last test covers
// count_capture_groups, which works on the source text alone.
TEST(UrlPatternRegexp, ScriptSemantics) {
  struct Case {
    std::u32string source;
    std::string input;
    bool match;
  };
  const Case cases[] = {
      {U"^\\d+$", "0123456789", true},
      {U"^\\d+$", "\u0661\u0662", false},  // Arabic-Indic digits are no \d
      {U"^\\w+$", "abc_XYZ_09", true},
      {U"^\\w$", "\u00e9", false},
      {U"^a\\b", "a-", true},
      {U"^\u00e9\\b", "\u00e9", false},  // no word character on either side
      {U"^a$", "a\n", false},            // "$" is the end of input only
      {U"^a.b$", "a\nb", false},
      {U"^a.b$", "a\u2028b", false},
      {U"^a.b$", "a\u0085b", true},  // NEL ends no line here
      {U"^\\s$", "\ufeff", true},
      {U"^\\s$", "\u0085", false},
      {U"^\\v$", "\x0b", true},  // a vertical tab, not a class
      {U"^\\u{1F600}$", "\U0001F600", true},
      {U"^\\uD83D\\uDE00$", "\U0001F600", true},
      {U"^\\x41\\0$", std::string("A\0", 2), true},
      {U"^\\cJ$", "\n", true},
      {U"^[[a-z]--[aeiou]]+$", "xyz", true},
      {U"^[[a-z]--[aeiou]]+$", "xaz", false},
      {U"^[\\d&&[0-4]]$", "3", true},
      {U"^[\\d&&[0-4]]$", "7", false},
      {U"^[^]$", "\n", true},
      {U"^[]$", "a", false},
      {U"^[\\-\\b]+$", "-\b", true},
      {U"^(?<year>\\d{4})-\\k<year>$", "2024-2024", true},
      {U"^(?<year>\\d{4})-\\k<year>$", "2024-2025", false},
      {U"^(a)\\1$", "aa", true},
      {U"^(?i:a)b$", "Ab", true},
      {U"^(?i:a)b$", "AB", false},
      {U"^a{2}$", "aa", true},
      {U"^\\p{Lu}+$", "\u00c9A", true},
      {U"^[\\P{L}]$", "1", true},
  };
  for (const Case& c : cases) {
    auto compiled = CompiledRegexp::compile(c.source, false);
    // A source that fails to compile stops the loop and prints the compiler's own error text.
    ASSERT_TRUE(compiled) << "input " << c.input << ": " << compiled.error();
    EXPECT_EQ(compiled->test(c.input), c.match) << "input " << c.input;
    EXPECT_EQ(compiled->exec(c.input).has_value(), c.match) << "input " << c.input;
  }
}

TEST(UrlPatternRegexp, RefusesWhatTheScriptSyntaxRefuses) {
  // Grouped loosely by kind: bad escapes and back references, misplaced quantifiers and brackets,
  // group forms or flags outside the syntax, malformed classes and set operations, incomplete
  // escapes, and unclosed delimiters.
  const std::u32string refused[] = {
      U"\\H",    U"\\e",  U"\\a",   U"\\-",         U"\\1",     U"(a)\\2",    U"\\01",
      U"a**",    U"*a",   U"a|*",   U"a{",          U"a}",      U"]",         U"(?<n>a)(?<n>b)",
      U"(?<>a)", U"(?R)", U"(?#c)", U"(?>a)",       U"(?x:a)",  U"(?ii:a)",   U"(?-:a)",
      U"(?=a)*", U"\\b*", U"[a-]",  U"[(]",         U"[a&&&b]", U"[a--b&&c]", U"[ab--c]",
      U"[z-a]",  U"\\x4", U"\\u12", U"\\u{110000}", U"\\p{",    U"\\q{a}",    U"[\\q{a}]",
      U"(a",     U"a)",   U"[a",    U"\\",          U"\\c1",
  };
  for (const auto& source : refused) {
    const auto compiled = CompiledRegexp::compile(source, false);
    // The sources are plain ASCII, so narrowing each 32-bit character to a char keeps the printed
    // text intact.
    EXPECT_FALSE(compiled) << std::string(source.begin(), source.end());
  }
}

TEST(UrlPatternRegexp, IgnoreCase) {
  auto compiled = CompiledRegexp::compile(U"^caf\u00e9[a-c]$", true);
  ASSERT_TRUE(compiled);
  // Case folding has to reach beyond ASCII for the accented letter, and into the class, where "B"
  // is matched by [a-c].
  EXPECT_TRUE(compiled->test("CAF\u00c9B"));
  // A plain "E" is a different letter from the accented one, so folding case does not make it
  // match.
  EXPECT_FALSE(compiled->test("CAFED"));
}

TEST(UrlPatternRegexp, CapturesAndUnsetGroups) {
  auto compiled = CompiledRegexp::compile(U"^(a)(?:(b)|(c))$", false);
  ASSERT_TRUE(compiled);
  const auto captures = compiled->exec("ac");
  ASSERT_TRUE(captures);
  // Index 0 is the whole match and indexes 1 to 3 are the groups. The unused "(b)" keeps its slot
  // without a value; dropping it would shift "(c)" to the wrong number.
  ASSERT_EQ(captures->size(), 4u);
  EXPECT_EQ((*captures)[0], "ac");
  EXPECT_EQ((*captures)[1], "a");
  EXPECT_FALSE((*captures)[2].has_value());
  EXPECT_EQ((*captures)[3], "c");
}

TEST(UrlPatternRegexp, CountsCaptureGroups) {
  struct Case {
    std::u32string source;
    std::size_t groups;
  };
  // Only plain and named groups count. In the second row "(a)" and "(?<n>d)" give 2, while the
  // non-capturing group and the three lookarounds add nothing. Parentheses that are escaped or
  // inside a class, nested classes included, are ordinary characters.
  const Case cases[] = {
      {U"^abc$", 0},
      {U"^(a)(?:b)(?=c)(?<n>d)(?<=e)(?<!f)$", 2},
      {U"^\\(a\\)[(](b)$", 1},
      {U"^[[(]](c)$", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(urlpattern::detail::count_capture_groups(c.source), c.groups);
}

}  // namespace
