// The pattern parser and what is generated from its part list: the
// normalized pattern string and the regular expression.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace urlpattern::detail {

enum class PartType { fixed_text, regexp, segment_wildcard, full_wildcard };
enum class Modifier { none, optional, zero_or_more, one_or_more };

struct Part {
  PartType type = PartType::fixed_text;
  std::u32string value;  // fixed text, or the regexp of a regexp part
  Modifier modifier = Modifier::none;
  std::u32string name, prefix, suffix;
};

struct PatternOptions {
  std::u32string delimiter;  // empty or one code point
  std::u32string prefix;     // empty or one code point
  bool ignore_case = false;
};

PatternOptions default_options();
PatternOptions hostname_options();
PatternOptions pathname_options();

// Canonicalizes one fixed piece of a component; fails on a piece the URL
// parser refuses.
using EncodingCallback = std::function<base::Result<std::u32string>(std::u32string_view)>;

base::Result<std::vector<Part>> parse_pattern_string(std::u32string_view input, const PatternOptions& options,
                                                     const EncodingCallback& encode);

std::u32string escape_pattern_string(std::u32string_view input);
std::u32string escape_regexp_string(std::u32string_view input);

struct GeneratedRegexp {
  std::u32string source;  // in the ECMAScript syntax, with the "v" flag's rules
  std::vector<std::u32string> names;
  std::vector<std::size_t> group_indices;  // capture number of each name
  // ECMAScript refuses an empty pass of a quantified group, so "(x)?" never
  // captures "": it leaves the group undefined. ICU does capture "".
  std::vector<bool> empty_is_undefined;
};

GeneratedRegexp generate_regexp(const std::vector<Part>& parts, const PatternOptions& options);
std::u32string generate_pattern_string(const std::vector<Part>& parts, const PatternOptions& options);

}  // namespace urlpattern::detail
