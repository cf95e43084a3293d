/*
 * Compiles one component of a URL pattern and matches input against it. The pattern string becomes
 * a list of parts, from which come the regular expression, the normalized pattern string and the
 * group names. Simple part lists are also given a shape, which lets test and exec compare strings
 * directly instead of running the regexp. Both paths must therefore accept the same inputs and
 * report the same groups.
 */
#include "url/urlpattern_component.hpp"

#include <array>

#include "url/urlpattern_canon.hpp"
#include "url/urlpattern_text.hpp"

namespace url::upat {
namespace {

using Canonicalizer = fw::Result<std::string> (*)(std::string_view);

// Has exactly the Canonicalizer signature, so the port can be picked from the switch like the
// other kinds. The value is canonicalized with no protocol at hand.
fw::Result<std::string> port_without_protocol(std::string_view value) { return canonicalize_port(value); }

Canonicalizer canonicalizer(ComponentKind kind) {
  switch (kind) {
    case ComponentKind::protocol: return canonicalize_protocol;
    case ComponentKind::username: return canonicalize_username;
    case ComponentKind::password: return canonicalize_password;
    case ComponentKind::hostname: return canonicalize_hostname;
    case ComponentKind::ipv6_hostname: return canonicalize_ipv6_hostname;
    case ComponentKind::port: return port_without_protocol;
    case ComponentKind::pathname: return canonicalize_pathname;
    case ComponentKind::opaque_pathname: return canonicalize_opaque_pathname;
    case ComponentKind::search: return canonicalize_search;
    case ComponentKind::hash: return canonicalize_hash;
  }
  return canonicalize_hash;
}

// Looks for LF, CR and the UTF-8 bytes of U+2028 and U+2029, the characters that "." does not
// match in an ECMAScript regexp.
bool has_line_terminator(std::string_view s) {
  return s.find_first_of("\n\r") != std::string_view::npos || s.find("\xE2\x80\xA8") != std::string_view::npos ||
         s.find("\xE2\x80\xA9") != std::string_view::npos;
}

// A modifier, prefix or suffix changes what a part matches or captures, so such a part can't be
// treated as a bare wildcard.
bool plain(const Part& p) { return p.modifier == Modifier::none && p.prefix.empty() && p.suffix.empty(); }

}  // namespace

EncodingCallback encoding_callback(ComponentKind kind) {
  const Canonicalizer canon = canonicalizer(kind);
  // Captures the function pointer by value, so the callback may outlive this call. The parser
  // works in UTF-32 and the canonicalizers in UTF-8, hence the conversion both ways; an error is
  // passed on and ends up as compile's error.
  return [canon](std::u32string_view piece) -> fw::Result<std::u32string> {
    auto result = canon(to_utf8(piece));
    if (!result) return fw::fail(result.error());
    return to_u32(*result);
  };
}

fw::Result<Component> Component::compile(std::string_view pattern, ComponentKind kind, const PatternOptions& options) {
  auto parts = parse_pattern_string(to_u32(pattern), options, encoding_callback(kind));
  if (!parts) return fw::fail(parts.error());
  const GeneratedRegexp generated = generate_regexp(*parts, options);
  // Compiled even when a simple shape is found below, so an invalid expression is always reported
  // here.
  auto regexp = CompiledRegexp::compile(generated.source, options.ignore_case);
  if (!regexp) return fw::fail(regexp.error());
  Component c;
  c.pattern_string_ = to_utf8(generate_pattern_string(*parts, options));
  c.regexp_ = std::move(*regexp);
  // names_, group_indices_ and empty_is_undefined_ run in parallel: entry i of each describes the
  // same group, and exec relies on it.
  for (const auto& name : generated.names) c.names_.push_back(to_utf8(name));
  c.group_indices_ = generated.group_indices;
  c.empty_is_undefined_ = generated.empty_is_undefined;
  for (const Part& p : *parts)
    if (p.type == PartType::regexp) c.has_regexp_groups_ = true;

  // The shapes compare bytes exactly, so with ignore_case the component must stay with the regexp.
  // Part lists that fit no case below do too, such as a wildcard with fixed text on both sides.
  if (!options.ignore_case) {
    const auto& ps = *parts;
    auto wildcard = [](const Part& p) { return p.type == PartType::full_wildcard && plain(p); };
    auto fixed = [](const Part& p) { return p.type == PartType::fixed_text && p.modifier == Modifier::none; };
    if (ps.empty()) {
      // An empty part list leaves fixed_ unassigned and matches only the empty input.
      c.shape_ = Shape::exact;
    } else if (ps.size() == 1 && fixed(ps[0])) {
      c.shape_ = Shape::exact;
      c.fixed_ = to_utf8(ps[0].value);
    } else if (ps.size() == 1 && wildcard(ps[0])) {
      c.shape_ = Shape::any;
    } else if (ps.size() == 2 && wildcard(ps[0]) && fixed(ps[1])) {
      c.shape_ = Shape::any_then_fixed;
      c.fixed_ = to_utf8(ps[1].value);
    } else if (ps.size() == 2 && fixed(ps[0]) && wildcard(ps[1])) {
      c.shape_ = Shape::fixed_then_any;
      c.fixed_ = to_utf8(ps[0].value);
    }
  }
  return c;
}

// Returns the wildcard's capture as a view into input, so it is valid only as long as input's
// storage. With fixed text ".com" after a wildcard, "a.com.com" captures "a.com", as a greedy ".*"
// would.
std::optional<std::string_view> Component::simple_match(std::string_view input) const {
  std::string_view capture;
  switch (shape_) {
    case Shape::exact:
      if (input != fixed_) return std::nullopt;
      // An engaged but empty view means a match without a capture; nullopt would mean no match.
      return input.substr(0, 0);
    case Shape::any: capture = input; break;
    case Shape::any_then_fixed:
      if (!input.ends_with(fixed_)) return std::nullopt;
      capture = input.substr(0, input.size() - fixed_.size());
      break;
    case Shape::fixed_then_any:
      if (!input.starts_with(fixed_)) return std::nullopt;
      capture = input.substr(fixed_.size());
      break;
    // Callers check for general first, because nullopt here would read as a mismatch.
    case Shape::general: return std::nullopt;
  }
  // ".*" stops at line ends.
  if (has_line_terminator(capture)) return std::nullopt;
  return capture;
}

bool Component::test(std::string_view input) const {
  if (shape_ != Shape::general) return simple_match(input).has_value();
  return regexp_ && regexp_->test(input);
}

std::optional<ComponentResult> Component::exec(std::string_view input) const {
  ComponentResult result;
  result.input = std::string(input);
  if (shape_ != Shape::general) {
    const auto capture = simple_match(input);
    if (!capture) return std::nullopt;
    // The shapes hold one wildcard at most, so the first name is the only one; an exact shape has
    // none.
    if (!names_.empty()) result.groups[names_[0]] = std::string(*capture);
    return result;
  }
  auto captures = regexp_ ? regexp_->exec(input) : std::nullopt;
  if (!captures) return std::nullopt;
  for (std::size_t i = 0; i < names_.size(); ++i) {
    const std::size_t g = group_indices_[i];
    // A group that is out of range or took no part in the match is stored without a value, so its
    // name still appears in the result.
    std::optional<std::string> value = g < captures->size() ? (*captures)[g] : std::nullopt;
    // Some groups report an empty capture as undefined; the flag from the generated regexp tells
    // which.
    if (value && value->empty() && empty_is_undefined_[i]) value.reset();
    result.groups[names_[i]] = std::move(value);
  }
  return result;
}

// Tries the pattern on each scheme rather than inspecting its text, so a wildcard that matches
// "http" counts as well.
bool Component::matches_special_scheme() const {
  static constexpr std::array<std::string_view, 6> kSpecial = {"ftp", "file", "http", "https", "ws", "wss"};
  for (auto scheme : kSpecial)
    if (test(scheme)) return true;
  return false;
}

}  // namespace url::upat
