/*
 * Translates regular expressions from ECMAScript's "v" flag syntax to ICU syntax and rejects input
 * that does not fit. Translator first scans the whole source for groups, so that references can
 * point forward, then reads it once from left to right. Each step consumes a construct at i_,
 * appends its ICU form to out_ and records in last_ whether a quantifier may follow. Classes are
 * handled with a stack of frames of their own. The group scan also serves callers that only need a
 * count.
 */
#include "regex_syntax.hpp"

#include <algorithm>
#include <map>

#include "code_points.hpp"
#include "urlpattern/regex.hpp"

namespace urlpattern::detail {
namespace {

// A backslash before one of these stands for the character itself, inside and outside classes.
constexpr std::u32string_view kSyntaxCharacters = U"^$\\.*+?()[]{}|/";
// These may be escaped inside a class only: "[\-]" is accepted, while "\-" outside a class is an
// unknown escape.
constexpr std::u32string_view kClassSetReservedPunctuators = U"&-!#%,:;<=>@`~";
constexpr std::u32string_view kClassSetReservedDoubles = U"&!#$%*+,.:;<=>?@^`~";
// Inside a class these need a backslash to be literal, so "[-a]" is refused and "[\-a]" is
// accepted.
constexpr std::u32string_view kClassSetSyntaxCharacters = U"()[]{}/-\\|";

// Digit and word sets are spelled out because ICU's own \d and \w also match characters beyond
// ASCII.
constexpr std::u32string_view kDigit = U"[0-9]";
constexpr std::u32string_view kNotDigit = U"[^0-9]";
constexpr std::u32string_view kWord = U"[A-Za-z0-9_]";
constexpr std::u32string_view kNotWord = U"[^A-Za-z0-9_]";
// Written out in full because ICU's \s leaves out U+FEFF.
constexpr std::u32string_view kSpace =
    U"[\\x{9}-\\x{D}\\x{20}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]";
constexpr std::u32string_view kNotSpace =
    U"[^\\x{9}-\\x{D}\\x{20}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]";
// ICU's own dot also stops at other characters, such as U+0085.
constexpr std::u32string_view kAnyButLineEnd = U"[^\\x{A}\\x{D}\\x{2028}\\x{2029}]";
// True where exactly one side has an ASCII word character. At either end of the input the negative
// lookaround holds, so "a" has a boundary before and after it.
constexpr std::u32string_view kWordBoundary =
    U"(?:(?<=[A-Za-z0-9_])(?![A-Za-z0-9_])|(?<![A-Za-z0-9_])(?=[A-Za-z0-9_]))";
constexpr std::u32string_view kNotWordBoundary =
    U"(?:(?<=[A-Za-z0-9_])(?=[A-Za-z0-9_])|(?<![A-Za-z0-9_])(?![A-Za-z0-9_]))";

bool contains(std::u32string_view set, char32_t c) { return set.find(c) != std::u32string_view::npos; }

// The loop runs at least once, so zero gives "\x{0}" and not an empty escape. For "/" it puts F
// and then 2 in front, giving "\x{2F}".
std::u32string hex_escape(char32_t c) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::u32string hex;
  do {
    hex.insert(hex.begin(), static_cast<char32_t>(digits[c & 0xF]));
    c >>= 4;
  } while (c != 0);
  return U"\\x{" + hex + U"}";
}

// Everything but ASCII letters and digits is written as a hex escape, so no literal can act as
// syntax in ICU.
std::u32string literal(char32_t c) {
  if (is_ascii_alpha(c) || is_ascii_digit(c)) return std::u32string(1, c);
  return hex_escape(c);
}

// The caller must have checked for a hex digit; other characters give a meaningless number.
int hex_value(char32_t c) {
  if (is_ascii_digit(c)) return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  return static_cast<int>(c - 'A' + 10);
}

// The run of name characters at s[from]; the caller checks for the ">".
std::size_t name_length(std::u32string_view s, std::size_t from) {
  std::size_t k = from;
  while (k < s.size() && is_valid_name_code_point(s[k], k == from)) ++k;
  return k - from;
}

// Walks capture groups, skipping escapes and (nested) classes; calls
// on_named with each named group's name.
template <class OnNamed>
std::size_t scan_groups(std::u32string_view s, OnNamed on_named) {
  std::size_t count = 0, class_depth = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char32_t c = s[i];
    if (c == U'\\') {
      // Skips the escaped character, so "\(" is not counted. A trailing backslash just ends the
      // loop.
      ++i;
    } else if (c == U'[') {
      ++class_depth;
    } else if (c == U']') {
      if (class_depth > 0) --class_depth;
    } else if (class_depth == 0 && c == U'(') {
      // Of the "(?" forms only a named group captures: "(a)(?:b)(?<n>c)(?<=d)" counts 2 and
      // reports "n". The name passed on may be empty or cut short, so the callback or a later step
      // has to check it.
      if (i + 1 < s.size() && s[i + 1] == U'?') {
        if (i + 2 < s.size() && s[i + 2] == U'<' && i + 3 < s.size() && s[i + 3] != U'=' && s[i + 3] != U'!') {
          ++count;
          on_named(s.substr(i + 3, name_length(s, i + 3)));
        }
      } else {
        ++count;
      }
    }
  }
  return count;
}

// One pass over the expression, outside and inside classes, with an explicit
// stack for nesting so that deep input cannot exhaust the call stack.
class Translator {
 public:
  explicit Translator(std::u32string_view in) : in_(in) {}

  base::Result<std::u32string> run() {
    bool names_ok = true;
    // Names are numbered among the named groups only. In "(a)(?<x>b)(?<y>c)" x gets 0 and y gets
    // 1, although they are captures 2 and 3. A bad name is noted in a flag, since the callback
    // cannot return an error.
    total_groups_ = scan_groups(in_, [&](std::u32string_view name) {
      if (!valid_group_name(name) || named_.count(std::u32string(name))) names_ok = false;
      const std::size_t ordinal = named_.size();
      named_.emplace(std::u32string(name), ordinal);
    });
    if (!names_ok) return base::fail("the regular expression has an invalid or repeated group name");
    // Every successful step has to move i_ forward, or this loop would not end.
    while (i_ < in_.size()) {
      if (auto r = step(); !r) return base::fail(r.error());
    }
    if (!groups_.empty()) return base::fail("the regular expression has an unclosed group");
    return std::move(out_);
  }

 private:
  // What was written last. Only an atom accepts a quantifier; "nothing" applies at the start,
  // after an opening parenthesis and after "|".
  enum class Last { nothing, atom, quantifier, assertion };
  enum class GroupKind { plain, lookahead, lookbehind };

  static bool valid_group_name(std::u32string_view name) {
    if (name.empty()) return false;
    for (std::size_t k = 0; k < name.size(); ++k)
      if (!is_valid_name_code_point(name[k], k == 0)) return false;
    return true;
  }

  // Looking past the end is simply false, so callers can peek ahead without checking the length.
  bool at(std::size_t k, char32_t c) const { return k < in_.size() && in_[k] == c; }

  base::Result<void> bad(const char* what) const { return base::fail(std::string("the regular expression ") + what); }

  base::Result<void> step() {
    const char32_t c = in_[i_];
    switch (c) {
      case U'\\': return escape();
      case U'[': return character_class();
      case U'(': return open_group();
      case U')': {
        if (groups_.empty()) return bad("has an unmatched \")\"");
        const GroupKind kind = groups_.back();
        groups_.pop_back();
        out_ += U')';
        ++i_;
        // Only lookaheads stay quantifiable in the web's legacy syntax,
        // which the "v" flag turns off.
        last_ = kind == GroupKind::plain ? Last::atom : Last::assertion;
        return {};
      }
      case U'|':
        out_ += U'|';
        ++i_;
        last_ = Last::nothing;
        return {};
      case U'^':
        out_ += U'^';
        ++i_;
        last_ = Last::assertion;
        return {};
      case U'$':
        // ICU's "$" also matches before a final line end.
        out_ += U"\\z";
        ++i_;
        last_ = Last::assertion;
        return {};
      case U'.':
        out_ += kAnyButLineEnd;
        ++i_;
        last_ = Last::atom;
        return {};
      case U'*':
      case U'+':
      case U'?':
        // Refuses "*a", "a|*" and "(?=a)*", as well as "a**", because a quantifier is not an atom.
        if (last_ != Last::atom) return bad("has nothing to repeat");
        out_ += c;
        ++i_;
        lazy();
        return {};
      case U'{': return braces();
      case U'}':
      case U']': return bad("has a lone bracket");
      default:
        out_ += literal(c);
        ++i_;
        last_ = Last::atom;
        return {};
    }
  }

  void lazy() {
    if (at(i_, U'?')) {
      out_ += U'?';
      ++i_;
    }
    last_ = Last::quantifier;
  }

  base::Result<void> braces() {
    // Reads ahead with k and leaves i_ alone until the form is known to be "{n}", "{n,}" or
    // "{n,m}". "{,5}" is refused because the lower bound is missing.
    std::size_t k = i_ + 1;
    auto digits = [&](std::u32string& into) {
      while (k < in_.size() && is_ascii_digit(in_[k])) into += in_[k++];
    };
    std::u32string low, high;
    digits(low);
    bool comma = false;
    if (at(k, U',')) {
      comma = true;
      ++k;
      digits(high);
    }
    if (low.empty() || !at(k, U'}')) return bad("has a malformed \"{\" quantifier");
    if (last_ != Last::atom) return bad("has nothing to repeat");
    auto number = [](const std::u32string& d) {
      unsigned long long v = 0;
      // Capping at each digit keeps the sum far from overflow however long the number is. Two
      // bounds past the cap compare as equal.
      for (char32_t x : d) v = std::min<unsigned long long>(v * 10 + (x - '0'), 1ULL << 40);
      return v;
    };
    if (!high.empty() && number(low) > number(high)) return bad("has a quantifier out of order");
    // ICU caps counts lower than ECMAScript; a huge bound cannot be met by a
    // URL component anyway.
    auto clamp = [&](const std::u32string& d) {
      // Printing from the number also drops leading zeros: "{007}" becomes "{7}", and "{200000}"
      // becomes "{100000}".
      const std::string v = std::to_string(std::min<unsigned long long>(number(d), 100000));
      return std::u32string(v.begin(), v.end());
    };
    out_ += U'{';
    out_ += clamp(low);
    if (comma) out_ += U',';
    if (!high.empty()) out_ += clamp(high);
    out_ += U'}';
    i_ = k + 1;
    lazy();
    return {};
  }

  base::Result<void> open_group() {
    if (!at(i_ + 1, U'?')) {
      groups_.push_back(GroupKind::plain);
      out_ += U'(';
      ++i_;
      last_ = Last::nothing;
      return {};
    }
    std::size_t k = i_ + 2;
    // The lookbehind forms "(?<=" and "(?<!" have to be tested before the plain "<", which would
    // take them for a group name.
    if (at(k, U':')) {
      out_ += U"(?:";
      groups_.push_back(GroupKind::plain);
      i_ = k + 1;
    } else if (at(k, U'=') || at(k, U'!')) {
      out_ += U"(?";
      out_ += in_[k];
      groups_.push_back(GroupKind::lookahead);
      i_ = k + 1;
    } else if (at(k, U'<') && (at(k + 1, U'=') || at(k + 1, U'!'))) {
      out_ += U"(?<";
      out_ += in_[k + 1];
      groups_.push_back(GroupKind::lookbehind);
      i_ = k + 2;
    } else if (at(k, U'<')) {
      // Uses the same name_length as the first scan, so the text looked up here is the text that
      // was stored in named_.
      const std::size_t end = k + 1 + name_length(in_, k + 1);
      if (!at(end, U'>')) return bad("has an unterminated group name");
      const auto found = named_.find(std::u32string(in_.substr(k + 1, end - k - 1)));
      if (found == named_.end()) return bad("has an invalid group name");
      // ICU accepts ASCII names only: every name gets an ordinal stand-in.
      out_ += U"(?<g" + ordinal(found->second) + U">";
      groups_.push_back(GroupKind::plain);
      i_ = end + 1;
    } else {
      // Modifier groups: (?ims-ims:...)
      std::u32string on, off;
      bool minus = false;
      // Any other character after "(?" also ends up here, leaves both lists empty and fails below.
      // "(?i-s:x)" collects "i" and "s"; "(?-:x)" is refused.
      while (k < in_.size() && (in_[k] == U'i' || in_[k] == U'm' || in_[k] == U's' || in_[k] == U'-')) {
        if (in_[k] == U'-') {
          if (minus) return bad("has a malformed modifier group");
          minus = true;
        } else {
          std::u32string& into = minus ? off : on;
          // Both lists are checked, so "(?ii:" and "(?i-i:" both fail.
          if (contains(on, in_[k]) || contains(off, in_[k])) return bad("repeats a modifier");
          into += in_[k];
        }
        ++k;
      }
      if (!at(k, U':') || (on.empty() && off.empty())) return bad("has an unknown group syntax");
      out_ += U"(?" + on + (minus ? U"-" + off : U"") + U":";
      groups_.push_back(GroupKind::plain);
      i_ = k + 1;
    }
    last_ = Last::nothing;
    return {};
  }

  static std::u32string ordinal(std::size_t n) {
    const std::string s = std::to_string(n);
    return std::u32string(s.begin(), s.end());
  }

  // A character escape shared by both contexts; nullopt when next is not one.
  std::optional<base::Result<char32_t>> character_escape() {
    // The caller has checked that a character follows the backslash. On success i_ ends up after
    // the escape. Error texts from here are only the tail of a sentence, and the callers put the
    // subject in front.
    const char32_t d = in_[i_ + 1];
    auto simple = [&](char32_t value) {
      i_ += 2;
      return std::optional<base::Result<char32_t>>(value);
    };
    switch (d) {
      case U'f': return simple(0x0C);
      case U'n': return simple(0x0A);
      case U'r': return simple(0x0D);
      case U't': return simple(0x09);
      case U'v': return simple(0x0B);
      case U'0':
        // "\0" alone is the null character; a digit after it would make an octal escape, which is
        // refused.
        if (i_ + 2 < in_.size() && is_ascii_digit(in_[i_ + 2]))
          return base::Result<char32_t>(base::fail("has an octal escape"));
        return simple(0);
      case U'c':
        if (i_ + 2 < in_.size() && is_ascii_alpha(in_[i_ + 2])) {
          // The remainder maps both letter cases to one control code: "J" is 74 and "j" is 106,
          // and both leave 10, the line feed.
          const char32_t value = in_[i_ + 2] % 32;
          i_ += 3;
          return base::Result<char32_t>(value);
        }
        return base::Result<char32_t>(base::fail("has a malformed \\c escape"));
      case U'x':
        if (i_ + 3 < in_.size() && is_ascii_hex(in_[i_ + 2]) && is_ascii_hex(in_[i_ + 3])) {
          // "\x41" gives 4 * 16 + 1 = 65, the letter "A".
          const auto value = static_cast<char32_t>(hex_value(in_[i_ + 2]) * 16 + hex_value(in_[i_ + 3]));
          i_ += 4;
          return base::Result<char32_t>(value);
        }
        return base::Result<char32_t>(base::fail("has a malformed \\x escape"));
      case U'u': return unicode_escape();
      default: break;
    }
    if (contains(kSyntaxCharacters, d)) return simple(d);
    return std::nullopt;
  }

  base::Result<char32_t> unicode_escape() {
    std::size_t k = i_ + 2;
    if (at(k, U'{')) {
      ++k;
      char32_t value = 0;
      std::size_t n = 0;
      while (k < in_.size() && is_ascii_hex(in_[k])) {
        value = value * 16 + static_cast<char32_t>(hex_value(in_[k++]));
        // Checking inside the loop stops before the value can overflow, while any number of
        // leading zeros is still accepted.
        if (value > 0x10FFFF) return base::fail("has a \\u escape out of range");
        ++n;
      }
      if (n == 0 || !at(k, U'}')) return base::fail("has a malformed \\u escape");
      i_ = k + 1;
      return value;
    }
    auto four = [&](std::size_t from, char32_t& value) {
      if (from + 4 > in_.size()) return false;
      value = 0;
      for (std::size_t m = from; m < from + 4; ++m) {
        if (!is_ascii_hex(in_[m])) return false;
        value = value * 16 + static_cast<char32_t>(hex_value(in_[m]));
      }
      return true;
    };
    char32_t high = 0;
    if (!four(k, high)) return base::fail("has a malformed \\u escape");
    i_ = k + 4;
    char32_t low = 0;
    if (high >= 0xD800 && high <= 0xDBFF && at(i_, U'\\') && at(i_ + 1, U'u') && four(i_ + 2, low) && low >= 0xDC00 &&
        low <= 0xDFFF) {
      i_ += 6;
      return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
    }
    return high;
  }

  // \d \D \w \W \s \S \p{..} \P{..}: the set in ICU syntax, or nullopt.
  std::optional<base::Result<std::u32string>> class_escape() {
    // Moves i_ past the escape on success and leaves it alone on nullopt, so the caller can go on
    // to try character_escape on the same text.
    const char32_t d = in_[i_ + 1];
    std::u32string_view set;
    switch (d) {
      case U'd': set = kDigit; break;
      case U'D': set = kNotDigit; break;
      case U'w': set = kWord; break;
      case U'W': set = kNotWord; break;
      case U's': set = kSpace; break;
      case U'S': set = kNotSpace; break;
      case U'p':
      case U'P': {
        // Only the form of the property is checked here; an unknown property name is left for ICU
        // to refuse when it compiles.
        if (!at(i_ + 2, U'{')) return base::Result<std::u32string>(base::fail("has a malformed property escape"));
        std::size_t k = i_ + 3;
        while (k < in_.size() && (is_ascii_alpha(in_[k]) || is_ascii_digit(in_[k]) || in_[k] == U'_' || in_[k] == U'='))
          ++k;
        if (k == i_ + 3 || !at(k, U'}'))
          return base::Result<std::u32string>(base::fail("has a malformed property escape"));
        std::u32string result = U"\\";
        result += d;
        // Copies from "{" through "}": for "\p{L}" at i_ = 0, k is 4 and the length is 3.
        result += in_.substr(i_ + 2, k - i_ - 1);
        i_ = k + 1;
        return base::Result<std::u32string>(std::move(result));
      }
      default: return std::nullopt;
    }
    i_ += 2;
    return base::Result<std::u32string>(std::u32string(set));
  }

  base::Result<void> escape() {
    if (i_ + 1 >= in_.size()) return bad("ends with a backslash");
    const char32_t d = in_[i_ + 1];
    // This meaning holds outside classes only; inside one, class_character reads "\b" as a
    // backspace.
    if (d == U'b' || d == U'B') {
      out_ += d == U'b' ? kWordBoundary : kNotWordBoundary;
      i_ += 2;
      last_ = Last::assertion;
      return {};
    }
    if (d >= U'1' && d <= U'9') {
      std::size_t k = i_ + 1;
      unsigned long long n = 0;
      // Takes all the digits as one number, so "\12" in an expression with three groups fails
      // instead of meaning "\1" and then "2".
      while (k < in_.size() && is_ascii_digit(in_[k]))
        n = std::min<unsigned long long>(n * 10 + (in_[k++] - '0'), 1ULL << 40);
      if (n > total_groups_) return bad("refers to a group that does not exist");
      // The group keeps a following digit apart. "\1\x32" is written as "(?:\1)2"; without the
      // group ICU would see "\12".
      out_ += U"(?:\\" + ordinal(static_cast<std::size_t>(n)) + U")";
      i_ = k;
      last_ = Last::atom;
      return {};
    }
    if (d == U'k') {
      if (!at(i_ + 2, U'<')) return bad("has a malformed \\k escape");
      const std::size_t end = i_ + 3 + name_length(in_, i_ + 3);
      if (!at(end, U'>')) return bad("has a malformed \\k escape");
      const auto found = named_.find(std::u32string(in_.substr(i_ + 3, end - i_ - 3)));
      if (found == named_.end()) return bad("refers to a group name that does not exist");
      out_ += U"\\k<g" + ordinal(found->second) + U">";
      i_ = end + 1;
      last_ = Last::atom;
      return {};
    }
    // Sets are tried before single characters; the two accept different letters, so what is left
    // after both is an unknown escape.
    if (auto set = class_escape()) {
      if (!*set) return base::fail(set->error());
      out_ += **set;
      last_ = Last::atom;
      return {};
    }
    if (auto ch = character_escape()) {
      if (!*ch) return base::fail("the regular expression " + ch->error());
      out_ += literal(**ch);
      last_ = Last::atom;
      return {};
    }
    return bad("has an unknown escape");
  }

  // A class in the "v" flag's syntax: unions, ranges, nested classes, "&&"
  // and "--". Every operand is written as a set of its own, which ICU
  // combines the same way.
  struct ClassFrame {
    // Lets an empty class be cut back out of out_ and replaced.
    std::size_t start;  // in out_
    bool negated;
    // Stays unknown while a single operand could still begin any of the three. A second operand
    // without an operator makes it a union, and an operator fixes one of the other two.
    enum { unknown, union_, intersection, subtraction } kind = unknown;
    std::size_t operands = 0;
    bool want_operand = false;  // just after "&&" or "--"
    bool has_range = false;     // ranges belong to unions only
  };

  base::Result<void> character_class() {
    std::vector<ClassFrame> frames;
    auto open = [&] {
      ClassFrame f{out_.size(), false};
      ++i_;
      if (at(i_, U'^')) {
        f.negated = true;
        ++i_;
      }
      out_ += f.negated ? U"[^" : U"[";
      frames.push_back(f);
    };
    // Counts an operand in the current frame and checks the frame's kind.
    auto operand = [&]() -> base::Result<void> {
      ClassFrame& f = frames.back();
      if (f.kind == ClassFrame::unknown && f.operands > 0 && !f.want_operand) f.kind = ClassFrame::union_;
      // In "[a&&bc]" the "c" comes without an operator in an intersection, so it is refused.
      if (f.kind != ClassFrame::unknown && f.kind != ClassFrame::union_ && !f.want_operand)
        return bad("mixes set operations in a class");
      ++f.operands;
      f.want_operand = false;
      return {};
    };
    open();
    while (!frames.empty()) {
      if (i_ >= in_.size()) return bad("has an unterminated class");
      const char32_t c = in_[i_];
      // open() may reallocate the vector and leave this reference dangling, so the branch for
      // nested classes goes straight back to the loop after calling it.
      ClassFrame& f = frames.back();
      if (c == U']') {
        if (f.want_operand) return bad("has a set operation without its right operand");
        if (f.operands == 0) {
          // "[]" matches nothing and "[^]" matches everything, so both are written as full-range
          // classes. The wildcard for an empty delimiter relies on the second form.
          out_.resize(f.start);
          out_ += f.negated ? U"[\\x{0}-\\x{10FFFF}]" : U"[^\\x{0}-\\x{10FFFF}]";
        } else {
          out_ += U']';
        }
        ++i_;
        frames.pop_back();
        continue;
      }
      // Tested before characters and ranges, or the "--" in "[a--b]" would be taken for the start
      // of a range.
      if ((c == U'&' && at(i_ + 1, U'&')) || (c == U'-' && at(i_ + 1, U'-'))) {
        const auto kind = c == U'&' ? ClassFrame::intersection : ClassFrame::subtraction;
        if (f.operands == 0 || f.want_operand) return bad("has a set operation without its left operand");
        if (f.has_range) return bad("has a range as an operand of a set operation");
        // "[ab&&c]" fails here because "ab" is already a union, and "[a&&b--c]" because the
        // operators differ.
        if (f.kind == ClassFrame::union_ || (f.kind != ClassFrame::unknown && f.kind != kind))
          return bad("mixes set operations in a class");
        if (c == U'&' && at(i_ + 2, U'&')) return bad("has \"&&&\" in a class");
        f.kind = kind;
        f.want_operand = true;
        out_ += c == U'&' ? U"&&" : U"--";
        i_ += 2;
        continue;
      }
      if (c == U'[') {
        // The nested class counts as an operand of the frame around it, so this has to happen
        // before the new frame is pushed.
        if (auto r = operand(); !r) return r;
        open();
        continue;
      }
      if (c == U'\\') {
        if (i_ + 1 >= in_.size()) return bad("ends with a backslash");
        if (auto set = class_escape()) {
          if (!*set) return base::fail("the regular expression " + set->error());
          if (auto r = operand(); !r) return r;
          out_ += U"[" + **set + U"]";
          continue;
        }
      }
      auto first = class_character();
      if (!first) return base::fail(first.error());
      // A range: one character, "-", one character.
      if (at(i_, U'-') && !at(i_ + 1, U'-')) {
        ++i_;
        if (i_ >= in_.size() || in_[i_] == U']' || in_[i_] == U'[') return bad("has an incomplete class range");
        auto last = class_character();
        if (!last) return base::fail(last.error());
        if (*last < *first) return bad("has a class range out of order");
        // Catches a range after the operator, as in "[a&&b-c]"; has_range catches one before it,
        // as in "[a-b&&c]".
        if (frames.back().kind == ClassFrame::intersection || frames.back().kind == ClassFrame::subtraction)
          return bad("has a range as an operand of a set operation");
        if (auto r = operand(); !r) return r;
        frames.back().has_range = true;
        out_ += U"[" + hex_escape(*first) + U"-" + hex_escape(*last) + U"]";
        continue;
      }
      if (auto r = operand(); !r) return r;
      out_ += U"[" + hex_escape(*first) + U"]";
    }
    last_ = Last::atom;
    return {};
  }

  base::Result<char32_t> class_character() {
    // Reads one literal or escaped character and moves past it. The caller has checked that i_ is
    // within the input.
    const char32_t c = in_[i_];
    if (c == U'\\') {
      if (i_ + 1 >= in_.size()) return base::fail("the regular expression ends with a backslash");
      const char32_t d = in_[i_ + 1];
      if (d == U'b') {
        i_ += 2;
        return char32_t{0x08};
      }
      if (auto ch = character_escape()) {
        if (!*ch) return base::fail("the regular expression " + ch->error());
        return **ch;
      }
      if (contains(kClassSetReservedPunctuators, d)) {
        i_ += 2;
        return d;
      }
      return base::fail("the regular expression has an unknown escape in a class");
    }
    if (contains(kClassSetSyntaxCharacters, c))
      return base::fail("the regular expression has an unescaped syntax character in a class");
    // "[!!]" is refused, while a single "!" is an ordinary character.
    if (contains(kClassSetReservedDoubles, c) && at(i_ + 1, c))
      return base::fail("the regular expression has a reserved double punctuator in a class");
    ++i_;
    return c;
  }

  // A view only, so the source text has to outlive the translator.
  std::u32string_view in_;
  std::size_t i_ = 0;
  std::u32string out_;
  std::size_t total_groups_ = 0;
  std::map<std::u32string, std::size_t> named_;
  // One entry for each group still open, innermost last; the kind decides whether the closed group
  // can be repeated.
  std::vector<GroupKind> groups_;
  Last last_ = Last::nothing;
};

}  // namespace

// Does not validate, so it can be used on a fragment. The fragment must not begin inside a class
// or in the middle of an escape, since the scan starts with neither open; generate_regexp passes
// whole constructs.
std::size_t count_capture_groups(std::u32string_view source) {
  return scan_groups(source, [](std::u32string_view) {});
}

base::Result<std::u32string> to_icu_syntax(std::u32string_view source) { return Translator(source).run(); }

}  // namespace urlpattern::detail
