// One compiled component of a URL pattern: its normalized pattern string,
// its regular expression and group names. Immutable once compiled; test and
// exec may run on any thread.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/result.hpp"
#include "url/urlpattern.hpp"
#include "url/urlpattern_parts.hpp"
#include "url/urlpattern_regex.hpp"

namespace url::upat {

enum class ComponentKind { protocol, username, password, hostname, ipv6_hostname, port, pathname, opaque_pathname, search, hash };

EncodingCallback encoding_callback(ComponentKind kind);

class Component {
 public:
  static fw::Result<Component> compile(std::string_view pattern, ComponentKind kind, const PatternOptions& options);

  const std::string& pattern_string() const { return pattern_string_; }
  bool has_regexp_groups() const { return has_regexp_groups_; }

  bool test(std::string_view input) const;
  std::optional<ComponentResult> exec(std::string_view input) const;

  // Whether one of the special schemes matches (a protocol component).
  bool matches_special_scheme() const;

 private:
  // Shapes that need no regular expression engine, for the common patterns
  // ("*", fixed text, "*.example.com", "/prefix*").
  enum class Shape { general, exact, any, any_then_fixed, fixed_then_any };

  // The wildcard's capture for the simple shapes; nullopt: no match.
  std::optional<std::string_view> simple_match(std::string_view input) const;

  std::string pattern_string_;
  std::optional<CompiledRegexp> regexp_;
  std::vector<std::string> names_;
  std::vector<std::size_t> group_indices_;
  std::vector<bool> empty_is_undefined_;
  bool has_regexp_groups_ = false;
  Shape shape_ = Shape::general;
  std::string fixed_;
};

}  // namespace url::upat
