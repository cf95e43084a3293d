/*
 * Compiles regular expressions with ICU and runs them on UTF-8 text. compile passes the source
 * through to_icu_syntax first, so ICU sees only translated text. The compiled pattern is held as a
 * shared constant, while exec and test build a new matcher on each call and put a limit on its
 * running time.
 */
#include "urlpattern/regex.hpp"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include "regex_syntax.hpp"

namespace urlpattern::detail {
namespace {

// A match that backtracks this long gives up and counts as no match.
constexpr int32_t kMatchStepLimit = 500;

icu::UnicodeString to_unicode(std::string_view utf8) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

}  // namespace

struct CompiledRegexp::Pattern {
  std::unique_ptr<icu::RegexPattern> engine;
};

base::Result<CompiledRegexp> CompiledRegexp::compile(std::u32string_view source, bool ignore_case) {
  auto translated = to_icu_syntax(source);
  if (!translated) return base::fail(translated.error());
  const icu::UnicodeString pattern = icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(translated->data()),
                                                                   static_cast<int32_t>(translated->size()));
  UErrorCode status = U_ZERO_ERROR;
  UParseError parse_error{};
  // Makes ICU report a backslash letter it does not know instead of matching the letter itself.
  uint32_t flags = UREGEX_ERROR_ON_UNKNOWN_ESCAPES;
  if (ignore_case) flags |= UREGEX_CASE_INSENSITIVE;
  std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(pattern, flags, parse_error, status));
  if (U_FAILURE(status) || !compiled)
    return base::fail(std::string("the regular expression does not compile: ") + u_errorName(status));
  CompiledRegexp out;
  out.pattern_ = std::make_shared<const Pattern>(Pattern{std::move(compiled)});
  return out;
}

// Entry 0 is the whole match and entry g is capture group g. A group that took no part is nullopt,
// which differs from one that matched empty text.
std::optional<Captures> CompiledRegexp::exec(std::string_view input) const {
  // The matcher refers to this string without copying it, so the string has to live as long as the
  // matcher.
  const icu::UnicodeString text = to_unicode(input);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern_->engine->matcher(text, status));
  if (U_FAILURE(status)) return std::nullopt;
  matcher->setTimeLimit(kMatchStepLimit, status);
  // Reaching the limit sets a failure status, so it ends here as no match.
  if (!matcher->find(0, status) || U_FAILURE(status)) return std::nullopt;
  Captures captures;
  const int32_t groups = matcher->groupCount();
  captures.reserve(static_cast<std::size_t>(groups) + 1);
  for (int32_t g = 0; g <= groups; ++g) {
    const int32_t start = matcher->start(g, status);
    if (U_FAILURE(status)) return std::nullopt;
    if (start < 0) {
      captures.emplace_back(std::nullopt);
      continue;
    }
    std::string value;
    matcher->group(g, status).toUTF8String(value);
    captures.emplace_back(std::move(value));
  }
  return captures;
}

bool CompiledRegexp::test(std::string_view input) const {
  const icu::UnicodeString text = to_unicode(input);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern_->engine->matcher(text, status));
  if (U_FAILURE(status)) return false;
  matcher->setTimeLimit(kMatchStepLimit, status);
  return matcher->find(0, status) && U_SUCCESS(status);
}

}  // namespace urlpattern::detail
