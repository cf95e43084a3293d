/*
 * Runs glob_match over a table of patterns and texts, pinning down that a pattern must cover the
 * whole text and that "*" is its only wildcard.
 */
#include "url/glob.hpp"

#include <gtest/gtest.h>

namespace {

struct GlobCase {
  const char* pattern;
  const char* text;
  bool match;
};

// With "a*b*c", the text "aXbYc" matches as the stars take "X" and "Y"; "aXbY" fails because
// nothing is left for the final "c".
constexpr GlobCase kGlobCases[] = {
    {"main", "main", true},
    {"main", "Main", false},  // letter case counts
    {"main", "main2", false},
    {"main", "mai", false},
    {"vorel-battle-*", "vorel-battle-", true},  // "*" may be empty
    {"vorel-battle-*", "vorel-battle-7", true},
    {"vorel-battle-*", "vorel-battle", false},
    {"vorel-battle-*", "VOREL-battle-7", false},
    {"private-*", "private-a-b-c", true},
    {"private-*", "xprivate-a", false},
    {"*", "", true},
    {"*", "anything", true},
    {"", "", true},
    {"", "x", false},
    {"a*b*c", "abc", true},
    {"a*b*c", "aXbYc", true},
    {"a*b*c", "aXbY", false},
    {"*-game", "vorel-game", true},
    {"*a", "aaab", false},
    {"a**b", "ab", true},
    {"?", "x", false},  // only "*" is special
    {"?", "?", true},
};

TEST(GlobMatch, Table) {
  for (const auto& c : kGlobCases)
    EXPECT_EQ(url::glob_match(c.pattern, c.text), c.match)
        << "pattern \"" << c.pattern << "\" text \"" << c.text << "\"";
}

}  // namespace
