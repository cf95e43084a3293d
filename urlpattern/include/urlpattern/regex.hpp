// The components' regular expressions: ECMAScript syntax (the "v" flag's
// rules) checked and rewritten for ICU's engine, compiled once, shared by
// copies. A compiled expression is immutable; exec may run on any thread.
#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace urlpattern::detail {

// Capture groups (plain and named) in an ECMAScript expression.
std::size_t count_capture_groups(std::u32string_view source);

// Group 0 is the whole match; nullopt is a group that took no part.
using Captures = std::vector<std::optional<std::string>>;

class CompiledRegexp {
 public:
  static base::Result<CompiledRegexp> compile(std::u32string_view source, bool ignore_case);

  std::optional<Captures> exec(std::string_view input) const;
  bool test(std::string_view input) const;

 private:
  // The engine's compiled form, defined beside the engine so that its
  // headers stay out of this one.
  struct Pattern;
  std::shared_ptr<const Pattern> pattern_;
};

}  // namespace urlpattern::detail
