// The generated tables must stay sorted and disjoint: the lookups binary-search them.
#include <gtest/gtest.h>

#include <span>

namespace {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

#include "text/unicode_tables.inc"

void expect_sorted_disjoint(std::span<const CodePointRange> ranges, const char* name) {
  ASSERT_FALSE(ranges.empty()) << name;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    EXPECT_LE(ranges[i].first, ranges[i].last) << name << " row " << i;
    EXPECT_LE(ranges[i].last, char32_t{0x10FFFF}) << name << " row " << i;
    // Adjacent rows would have been merged by the generator.
    if (i > 0) {
      EXPECT_GT(ranges[i].first, ranges[i - 1].last + 1) << name << " row " << i;
    }
  }
}

TEST(UnicodeTables, SortedDisjointAndMerged) {
  expect_sorted_disjoint(WHITE_SPACE_RANGES, "White_Space");
  expect_sorted_disjoint(GRAPHEME_EXTEND_RANGES, "Grapheme_Extend");
  expect_sorted_disjoint(NON_PRINTABLE_RANGES, "non-printable");
}

}  // namespace
