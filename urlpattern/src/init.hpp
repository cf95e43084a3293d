// The dictionary side of URL patterns: the constructor-string parser that
// splits a pattern string into components, and the processing of a
// dictionary (with its base URL) for patterns and for inputs. Pure.
#pragma once
#include <string_view>

#include "base/result.hpp"
#include "urlpattern/urlpattern.hpp"

namespace urlpattern::detail {

base::Result<URLPatternInit> parse_constructor_string(std::string_view input);

// pattern: values stay pattern text (a base URL's parts are escaped);
// url: values are canonicalized, absent ones start as "".
enum class InitType { pattern, url };

base::Result<URLPatternInit> process_init(const URLPatternInit& init, InitType type);

}  // namespace urlpattern::detail
