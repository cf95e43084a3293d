/*
 * Compiles a component's pattern and answers test and exec with it. compile parses the pattern,
 * canonicalizes its fixed text through a callback chosen by kind, and builds the regular
 * expression and, for patterns of fixed text and unmodified full wildcards, a list of literal
 * pieces. Matching tries the pieces first and falls back to the expression where they cannot
 * settle the answer. compile_named picks kind and options from a component's name.
 */
#include "urlpattern/component.hpp"

#include <array>

#include "canon.hpp"
#include "code_points.hpp"
#include "text/text.hpp"

namespace urlpattern::detail {
namespace {

using Canonicalizer = base::Result<std::string> (*)(std::string_view);

// canonicalize_port has two parameters, so its address does not fit Canonicalizer. No protocol is
// passed, so a default port in a pattern stays: "443" remains "443".
base::Result<std::string> port_without_protocol(std::string_view value) { return canonicalize_port(value); }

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

// The characters "." does not match in ECMAScript: LF, CR, and U+2028 and U+2029 as their UTF-8
// bytes.
bool has_line_terminator(std::string_view s) {
  return s.find_first_of("\n\r") != std::string_view::npos || s.find("\xE2\x80\xA8") != std::string_view::npos ||
         s.find("\xE2\x80\xA9") != std::string_view::npos;
}

}  // namespace

EncodingCallback encoding_callback(ComponentKind kind) {
  const Canonicalizer canon = canonicalizer(kind);
  // canon is captured by value because the callback outlives this call.
  return [canon](std::u32string_view piece) -> base::Result<std::u32string> {
    auto result = canon(to_utf8(piece));
    if (!result) return base::fail(result.error());
    return to_u32(*result);
  };
}

base::Result<Component> Component::compile(std::string_view pattern, ComponentKind kind,
                                           const PatternOptions& options) {
  auto parts = parse_pattern_string(to_u32(pattern), options, encoding_callback(kind));
  if (!parts) return base::fail(parts.error());
  const GeneratedRegexp generated = generate_regexp(*parts, options);
  auto regexp = CompiledRegexp::compile(generated.source, options.ignore_case);
  if (!regexp) return base::fail(regexp.error());
  Component c;
  c.pattern_string_ = to_utf8(generate_pattern_string(*parts, options));
  c.regexp_ = std::move(*regexp);
  for (const auto& name : generated.names) c.names_.push_back(to_utf8(name));
  c.group_indices_ = generated.group_indices;
  c.empty_is_undefined_ = generated.empty_is_undefined;
  for (const Part& p : *parts)
    if (p.type == PartType::regexp) c.has_regexp_groups_ = true;

  // Fixed text and "*" wildcards: the expression is that text (escaped) and
  // "(.*)" groups, which a plain matcher reproduces. Case folding is left
  // to the expression engine.
  if (!options.ignore_case) {
    // There is one more piece than wildcards, so the list starts with one empty string. A
    // wildcard's prefix joins the piece before it and its suffix opens the next: fixed text "/a"
    // and a wildcard with prefix "/" give "/a/" and "".
    std::vector<std::string> pieces(1);
    bool plain = true;
    for (const Part& p : *parts) {
      // A modifier makes a part optional or repeated, which a fixed list of pieces cannot express.
      if (p.modifier != Modifier::none) {
        plain = false;
      } else if (p.type == PartType::fixed_text) {
        pieces.back() += to_utf8(p.value);
      } else if (p.type == PartType::full_wildcard) {
        pieces.back() += to_utf8(p.prefix);
        pieces.push_back(to_utf8(p.suffix));
      } else {
        plain = false;
      }
      if (!plain) break;
    }
    if (plain) {
      c.plain_ = true;
      c.pieces_ = std::move(pieces);
    }
  }
  return c;
}

std::optional<bool> Component::plain_test(std::string_view input) const {
  // Needs plain_ to be true: otherwise pieces_ is empty and the subtraction wraps around.
  const std::size_t wildcards = pieces_.size() - 1;
  if (!text::is_printable_ascii(input)) {
    // The engine reads malformed UTF-8 as U+FFFD, and "." stops at line ends.
    if (!text::is_valid_utf8(input)) return std::nullopt;
    // Without a wildcard the input is compared whole, so line ends matter only when there is one.
    if (wildcards > 0 && has_line_terminator(input)) return std::nullopt;
  }
  // Valid UTF-8 pieces can only match valid UTF-8 at code point boundaries,
  // so comparing bytes is comparing code points.
  if (wildcards == 0) return input == pieces_[0];
  const std::string& first = pieces_.front();
  const std::string& last = pieces_.back();
  // The size test keeps both ends from sharing characters: for "ab*ba", "aba" starts and ends
  // correctly but has 3 characters where 4 are needed.
  if (input.size() < first.size() + last.size() || !input.starts_with(first) || !input.ends_with(last)) return false;
  std::string_view middle = input.substr(first.size(), input.size() - first.size() - last.size());
  // Between wildcards, the first place each piece fits is as good as any.
  for (std::size_t i = 1; i < wildcards; ++i) {
    // Taking the earliest fit leaves the most text for later pieces. For "a*b*c" and "aXbYc" the
    // middle is "XbY"; "b" is found at 1 and "Y" remains.
    const auto at = middle.find(pieces_[i]);
    if (at == std::string_view::npos) return false;
    middle.remove_prefix(at + pieces_[i].size());
  }
  return true;
}

bool Component::test(std::string_view input) const {
  if (plain_) {
    if (const auto matched = plain_test(input)) return *matched;
  }
  return test_with_regexp(input);
}

bool Component::test_with_regexp(std::string_view input) const { return regexp_ && regexp_->test(input); }

std::optional<ComponentResult> Component::exec(std::string_view input) const {
  // With one wildcard at most the groups are fixed by the match itself.
  if (plain_ && pieces_.size() <= 2) {
    if (const auto matched = plain_test(input)) {
      if (!*matched) return std::nullopt;
      ComponentResult result;
      result.input = std::string(input);
      if (pieces_.size() == 2 && !names_.empty()) {
        const std::size_t begin = pieces_[0].size();
        result.groups[names_[0]] = std::string(input.substr(begin, input.size() - begin - pieces_[1].size()));
      }
      return result;
    }
  }
  return exec_with_regexp(input);
}

std::optional<ComponentResult> Component::exec_with_regexp(std::string_view input) const {
  ComponentResult result;
  result.input = std::string(input);
  auto captures = regexp_ ? regexp_->exec(input) : std::nullopt;
  if (!captures) return std::nullopt;
  // names_, group_indices_ and empty_is_undefined_ run in parallel, one entry per name. A group
  // that took no part still gets its key, with nullopt as the value.
  for (std::size_t i = 0; i < names_.size(); ++i) {
    const std::size_t g = group_indices_[i];
    std::optional<std::string> value = g < captures->size() ? (*captures)[g] : std::nullopt;
    if (value && value->empty() && empty_is_undefined_[i]) value.reset();
    result.groups[names_[i]] = std::move(value);
  }
  return result;
}

// One matching scheme is enough, so "*" counts as special, and so does "http{s}?".
bool Component::matches_special_scheme() const {
  static constexpr std::array<std::string_view, 6> kSpecial = {"ftp", "file", "http", "https", "ws", "wss"};
  for (auto scheme : kSpecial)
    if (test(scheme)) return true;
  return false;
}

base::Result<Component> compile_named(std::string_view name, std::string_view pattern, bool special_protocol,
                                      bool ignore_case) {
  // Case folding reaches the pathname, search and hash; the other components are compiled without
  // it whatever ignore_case says.
  auto with_case = [&](PatternOptions o) {
    o.ignore_case = ignore_case;
    return o;
  };
  if (name == "protocol") return Component::compile(pattern, ComponentKind::protocol, default_options());
  if (name == "username") return Component::compile(pattern, ComponentKind::username, default_options());
  if (name == "password") return Component::compile(pattern, ComponentKind::password, default_options());
  if (name == "hostname") {
    // The opening bracket may be bare, in a group or escaped: "[", "{[" or "\[". The ordinary
    // hostname canonicalizer would refuse a fixed piece with a colon outside brackets.
    const bool ipv6 =
        pattern.size() >= 2 && (pattern[0] == '[' || ((pattern[0] == '{' || pattern[0] == '\\') && pattern[1] == '['));
    return Component::compile(pattern, ipv6 ? ComponentKind::ipv6_hostname : ComponentKind::hostname,
                              hostname_options());
  }
  if (name == "port") return Component::compile(pattern, ComponentKind::port, default_options());
  if (name == "pathname") {
    if (special_protocol) return Component::compile(pattern, ComponentKind::pathname, with_case(pathname_options()));
    return Component::compile(pattern, ComponentKind::opaque_pathname, with_case(default_options()));
  }
  if (name == "search") return Component::compile(pattern, ComponentKind::search, with_case(default_options()));
  if (name == "hash") return Component::compile(pattern, ComponentKind::hash, with_case(default_options()));
  return base::fail("no such component");
}

}  // namespace urlpattern::detail
