// Trimming by White_Space and the preamble's string-literal quoting.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "text/text.hpp"

namespace {

// The views own nothing and point at literals. A view made from a plain literal ends at its first
// NUL, so inputs with a NUL inside need the sv suffix.
struct TextCase {
  std::string_view input;
  std::string_view expected;
  const char* why;
};

TEST(Trim, UnicodeWhiteSpaceAtBothEnds) {
  // Trimming has to compare whole characters, not bytes. U+3000 is E3 80 80 and U+3001 is E3 80
  // 81, so only the last byte separates a blank that goes from a comma that stays.
  const TextCase cases[] = {
      {"", "", "empty"},
      {"abc", "abc", "nothing to trim"},
      {"  a b  ", "a b", "inner space kept"},
      {"\t\n\v\f\r x \r\n", "x", "ascii controls that are white space"},
      {"\u00A0x\u00A0", "x", "no-break space"},
      {"\u3000\u2028x\u2029\u205F", "x", "ideographic space, separators"},
      {"\u0085x", "x", "next line"},
      {"\u1680\u2000\u200Ax\u202F", "x", "ogham, en quad, hair space, narrow nbsp"},
      {"\u200Bx\u200B", "\u200Bx\u200B", "zero width space is not white space"},
      {"\uFEFFx", "\uFEFFx", "byte order mark is not white space"},
      {"\u180Ex", "\u180Ex", "mongolian vowel separator is not white space"},
      {"\x1Fx", "\x1Fx", "unit separator is not white space"},
      {" \u00A0\u3000 ", "", "white space only"},
      {"\u00E9 ", "\u00E9", "multi-byte last character kept"},
      {" \u3001", "\u3001", "ideographic comma kept"},
  };
  // The reason is printed because many of these inputs are invisible in a failure message.
  for (const auto& c : cases) EXPECT_EQ(text::trim(c.input), c.expected) << c.why;
}

// A character is escaped when it is not printable or when it extends the one before it. That is
// why the combining acute is escaped even after a letter: on its own it counts as printable. The
// result includes the surrounding quotes.
TEST(QuoteScriptLiteral, EscapesAsThePreambleRequires) {
  using namespace std::string_view_literals;
  const TextCase cases[] = {
      {"", R"("")", "empty boot language"},
      {"fa", R"("fa")", "plain language"},
      {"\"a", R"("\"a")", "double quote"},
      {"a\\b", R"("a\\b")", "backslash"},
      {"it's", R"("it's")", "single quote stands"},
      {"a\tb\nc\rd", R"("a\tb\nc\rd")", "tab, line feed, carriage return"},
      {"a\0b"sv, R"("a\0b")", "nul"},
      {"a\0"
       "1"sv,
       R"("a\u{0}1")", "nul before a digit is not an octal escape"},
      {"https://app.example.localhost/app/orchid-desk-line?standalone=1&sv=1.0.0.11",
       R"("https://app.example.localhost/app/orchid-desk-line?standalone=1&sv=1.0.0.11")", "panel address"},
      {" !#$%&()*+,-./09:;<=>?@AZ[]^_`az{|}~", R"(" !#$%&()*+,-./09:;<=>?@AZ[]^_`az{|}~")", "printable ascii"},
      {"\x7F", R"("\u{7f}")", "delete"},
      {"\x01", R"("\u{1}")", "control without a short escape"},
      {"\x0B", R"("\u{b}")", "vertical tab"},
      {"\u00A0", R"("\u{a0}")", "no-break space"},
      {"\u2028\u2029", R"("\u{2028}\u{2029}")", "line and paragraph separators"},
      {"\u3000", R"("\u{3000}")", "ideographic space"},
      {"\u00AD", R"("\u{ad}")", "soft hyphen"},
      {"\uE000", R"("\u{e000}")", "private use"},
      {"\U0010FFFF", R"("\u{10ffff}")", "noncharacter"},
      {"\u0378", R"("\u{378}")", "unassigned"},
      {"e\u0301", R"("e\u{301}")", "combining acute"},
      {"\u200C", R"("\u{200c}")", "zero width non-joiner"},
      {"\uFF9E", R"("\u{ff9e}")", "printable but extending"},
      {"\u0897", R"("\u{897}")", "extending mark of 16.0"},
      {"\u1AE0", R"("\u{1ae0}")", "extending mark of 17.0"},
      {"\U0001171E", "\"\U0001171E\"", "no longer extending since 16.0"},
      {"\u20C1", "\"\u20C1\"", "assigned in 17.0"},
      {"\U000323B0", "\"\U000323B0\"", "ideograph of 17.0"},
      {"\u0641\u0627", "\"\u0641\u0627\"", "persian letters"},
      {"\U0001F600", "\"\U0001F600\"", "emoji"},
  };
  for (const auto& c : cases) EXPECT_EQ(text::quote_script_literal(c.input), c.expected) << c.why;
}

}  // namespace
