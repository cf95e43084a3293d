// Unicode 17.0 classes, including characters assigned or reclassified after 15.0.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "text/text.hpp"

namespace {

// Holds a bare number rather than a character, so surrogates and values past 0x10FFFF can be
// tested as well.
struct ClassCase {
  char32_t cp;
  bool expected;
  const char* why;
};

// Names a case by its number, because many of these code points have no visible form and
// surrogates cannot be encoded in UTF-8.
std::string name_of(const ClassCase& c) {
  char buf[64];
  // Pads to at least four digits: 0x41 prints as U+0041 and 0x1F600 as U+1F600. Text beyond 63
  // characters would be cut, still with its terminator. The cast gives %X the unsigned type it
  // expects.
  std::snprintf(buf, sizeof buf, "U+%04X (%s)", static_cast<unsigned>(c.cp), c.why);
  return buf;
}

TEST(UnicodeClasses, WhiteSpace) {
  // The false entries sit close to the true ones to catch ranges that are off by one: 0x0008 and
  // 0x000E enclose the run from tab to carriage return, and 0x200B follows 0x200A directly.
  // Trimming gives the same answers for 0x200B, 0x180E and 0xFEFF.
  const ClassCase cases[] = {
      {0x0009, true, "tab"},
      {0x000D, true, "carriage return"},
      {0x0020, true, "space"},
      {0x0085, true, "next line"},
      {0x00A0, true, "no-break space"},
      {0x1680, true, "ogham space"},
      {0x2000, true, "en quad"},
      {0x200A, true, "hair space"},
      {0x2028, true, "line separator"},
      {0x2029, true, "paragraph separator"},
      {0x202F, true, "narrow no-break space"},
      {0x205F, true, "medium mathematical space"},
      {0x3000, true, "ideographic space"},
      {0x0008, false, "backspace"},
      {0x000E, false, "shift out"},
      {0x001F, false, "unit separator"},
      {0x200B, false, "zero width space"},
      {0x180E, false, "mongolian vowel separator"},
      {0xFEFF, false, "byte order mark"},
      {0x0041, false, "letter"},
      {0x110000, false, "beyond the code space"},
  };
  for (const auto& c : cases) EXPECT_EQ(text::is_white_space(c.cp), c.expected) << name_of(c);
}

TEST(UnicodeClasses, GraphemeExtend) {
  // 0x02FF and 0x0300 check the lower edge of the combining diacritics. 0x200C and 0x200D are
  // neighbours with opposite answers, so they cannot share a range. 0x1171E must be false although
  // it is a mark, which shows whether the table follows the newer data.
  const ClassCase cases[] = {
      {0x0300, true, "combining grave"},
      {0x036F, true, "end of combining diacritics"},
      {0x200C, true, "zero width non-joiner"},
      {0xFF9E, true, "halfwidth voiced sound mark"},
      {0x1F3FB, false, "skin tone modifier"},
      {0x200D, false, "zero width joiner"},
      {0x0897, true, "arabic pepper, 16.0"},
      {0x1B3B, true, "balinese vowel sign, extending since 16.0"},
      {0x1171E, false, "ahom medial ra, no longer extending in 16.0"},
      {0x1611E, true, "gurung khema vowel sign, 16.0"},
      {0x1AE0, true, "combining mark, 17.0"},
      {0x11B60, true, "sharada mark, 17.0"},
      {0x1E6E3, true, "tai yo mark, 17.0"},
      {0x0041, false, "letter"},
      {0x02FF, false, "modifier letter"},
      {0x110000, false, "beyond the code space"},
  };
  for (const auto& c : cases) EXPECT_EQ(text::is_grapheme_extend(c.cp), c.expected) << name_of(c);
}

// Printable and extending are separate questions: 0x0300 and 0x0897 are true for both, so the
// quoting code cannot rely on this class alone.
TEST(UnicodeClasses, Printable) {
  // Control, format, surrogate, private-use, unassigned and separator characters are not
  // printable. The plain space is the one exception: 0x0020 is true, while the other separators
  // listed here, such as 0x00A0 and 0x3000, are false. A value beyond 0x10FFFF must give false
  // instead of reading past the table.
  const ClassCase cases[] = {
      {0x0020, true, "space is printable"},
      {0x0041, true, "letter"},
      {0x00E9, true, "latin small e acute"},
      {0x0300, true, "combining mark"},
      {0x4E00, true, "cjk ideograph"},
      {0x1F600, true, "emoji"},
      {0x0000, false, "Cc nul"},
      {0x001F, false, "Cc"},
      {0x007F, false, "Cc delete"},
      {0x009F, false, "Cc"},
      {0x00AD, false, "Cf soft hyphen"},
      {0x200D, false, "Cf zero width joiner"},
      {0xFEFF, false, "Cf byte order mark"},
      {0xD800, false, "Cs"},
      {0xDFFF, false, "Cs"},
      {0xE000, false, "Co"},
      {0x10FFFD, false, "Co plane 16"},
      {0xFFFE, false, "Cn noncharacter"},
      {0x10FFFF, false, "Cn last code point"},
      {0x0378, false, "Cn"},
      {0x00A0, false, "Zs no-break space"},
      {0x3000, false, "Zs ideographic space"},
      {0x2028, false, "Zl"},
      {0x2029, false, "Zp"},
      {0x110000, false, "beyond the code space"},
      // Assigned after Unicode 15.0.
      {0x2EBF0, true, "cjk extension i, 15.1"},
      {0x1CC00, true, "legacy computing supplement, 16.0"},
      {0x0897, true, "arabic pepper, 16.0"},
      {0x16D40, true, "kirat rai, 16.0"},
      {0x1FAE9, true, "emoji, 16.0"},
      {0x20C1, true, "saudi riyal sign, 17.0"},
      {0x088F, true, "arabic, 17.0"},
      {0x10EC5, true, "arabic extended-c, 17.0"},
      {0x16EA0, true, "beria erfe, 17.0"},
      {0x1E6C0, true, "tai yo, 17.0"},
      {0x1FA8A, true, "emoji, 17.0"},
      {0x323B0, true, "cjk extension j, 17.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(text::is_printable(c.cp), c.expected) << name_of(c);
}

}  // namespace
