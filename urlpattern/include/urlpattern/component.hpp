// One compiled component of a URL pattern: its normalized pattern string,
// its regular expression and group names. Immutable once compiled; test and
// exec may run on any thread.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "urlpattern/parts.hpp"
#include "urlpattern/regex.hpp"
#include "urlpattern/urlpattern.hpp"

namespace urlpattern::detail {

enum class ComponentKind {
  protocol,
  username,
  password,
  hostname,
  ipv6_hostname,
  port,
  pathname,
  opaque_pathname,
  search,
  hash
};

EncodingCallback encoding_callback(ComponentKind kind);

class Component {
 public:
  static base::Result<Component> compile(std::string_view pattern, ComponentKind kind, const PatternOptions& options);

  const std::string& pattern_string() const { return pattern_string_; }
  bool has_regexp_groups() const { return has_regexp_groups_; }

  bool test(std::string_view input) const;
  std::optional<ComponentResult> exec(std::string_view input) const;

  // Whether one of the special schemes matches (a protocol component).
  bool matches_special_scheme() const;

  // The same answers from the regular expression alone, whatever the shape:
  // what the plain matcher must agree with.
  bool test_with_regexp(std::string_view input) const;
  std::optional<ComponentResult> exec_with_regexp(std::string_view input) const;

  // Whether the pattern is one bare "*": then a text matches if and only if
  // each of its pieces cut at ASCII bytes does (the access test's pathname).
  bool is_any() const { return plain_ && pieces_.size() == 2 && pieces_[0].empty() && pieces_[1].empty(); }

 private:
  // Whether the plain matcher's answer is the regular expression's for this
  // input; nullopt: ask the expression.
  std::optional<bool> plain_test(std::string_view input) const;
  // The wildcard's capture when there is exactly one; nullopt: no match.
  std::optional<std::string_view> single_capture(std::string_view input) const;

  std::string pattern_string_;
  std::optional<CompiledRegexp> regexp_;
  std::vector<std::string> names_;
  std::vector<std::size_t> group_indices_;
  std::vector<bool> empty_is_undefined_;
  bool has_regexp_groups_ = false;
  // Patterns of fixed text and "*" wildcards only (most patterns) match
  // without the expression engine: pieces_ is the fixed text before, between
  // and after the wildcards ("*.example.com": "", ".example.com").
  bool plain_ = false;
  std::vector<std::string> pieces_;
};

// One of a URLPattern's components by name ("protocol" ... "hash"), with
// that component's kind and options; the pathname's depend on whether the
// protocol component matches a special scheme.
base::Result<Component> compile_named(std::string_view name, std::string_view pattern, bool special_protocol,
                                      bool ignore_case);

}  // namespace urlpattern::detail
