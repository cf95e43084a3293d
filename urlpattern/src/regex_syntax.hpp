// The rewrite of an ECMAScript expression (the "v" flag's rules) into the
// syntax of ICU's regular expressions. Pure; any thread.
#pragma once
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace urlpattern::detail {

// The ECMAScript expression rewritten in ICU's syntax, or why it is not a
// valid expression.
base::Result<std::u32string> to_icu_syntax(std::u32string_view source);

}  // namespace urlpattern::detail
