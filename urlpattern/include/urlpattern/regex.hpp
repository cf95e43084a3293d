// The components' regular expressions: ECMAScript syntax (the "v" flag's
// rules) checked and rewritten for ICU's engine, compiled once, shared by
// copies. A compiled expression is immutable; exec may run on any thread.
#pragma once
#include <unicode/uversion.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

namespace url::upat {

// Capture groups (plain and named) in an ECMAScript expression.
std::size_t count_capture_groups(std::u32string_view source);

// The ECMAScript expression rewritten in ICU's syntax, or why it is not a
// valid expression.
fw::Result<std::u32string> to_icu_syntax(std::u32string_view source);

// Group 0 is the whole match; nullopt is a group that took no part.
using Captures = std::vector<std::optional<std::string>>;

class CompiledRegexp {
 public:
  static fw::Result<CompiledRegexp> compile(std::u32string_view source, bool ignore_case);

  std::optional<Captures> exec(std::string_view input) const;
  bool test(std::string_view input) const;

 private:
  std::shared_ptr<const icu::RegexPattern> pattern_;
};

}  // namespace url::upat
