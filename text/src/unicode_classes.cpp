// Unicode 17.0 character classes from the generated tables
// (tools/unicode/gen_tables.mjs writes text/unicode_tables.inc).
#include <algorithm>
#include <span>

#include "text/text.hpp"

namespace text {

namespace {

struct CodePointRange {
  char32_t first;
  char32_t last;  // inclusive
};

#include "text/unicode_tables.inc"

bool in_ranges(std::span<const CodePointRange> ranges, char32_t c) {
  // First range whose last code point is not below c.
  auto it =
      std::lower_bound(ranges.begin(), ranges.end(), c, [](const CodePointRange& r, char32_t v) { return r.last < v; });
  return it != ranges.end() && it->first <= c;
}

}  // namespace

bool is_white_space(char32_t c) { return in_ranges(WHITE_SPACE_RANGES, c); }
bool is_grapheme_extend(char32_t c) { return in_ranges(GRAPHEME_EXTEND_RANGES, c); }
// Beyond U+10FFFF nothing is a character; treat it as unassigned.
bool is_printable(char32_t c) { return c <= 0x10FFFF && !in_ranges(NON_PRINTABLE_RANGES, c); }

}  // namespace text
