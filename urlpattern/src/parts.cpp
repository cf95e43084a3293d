/*
 * Turns a tokenized pattern string into a list of Part values, and turns such a list back into
 * regular expression source or into pattern text. parse_pattern_string feeds the tokens to Parser,
 * which gathers plain text until a group or the end forces it out as a fixed part. generate_regexp
 * and generate_pattern_string both walk the finished list. Wildcard parts carry an empty value and
 * are rebuilt from the options, so generation needs the same PatternOptions that parsing used.
 */
#include "urlpattern/parts.hpp"

#include <set>

#include "code_points.hpp"
#include "tokenizer.hpp"
#include "urlpattern/regex.hpp"

namespace urlpattern::detail {
namespace {

// A regexp token with exactly this value is stored as a full_wildcard part, the same as a bare
// "*".
constexpr std::u32string_view kFullWildcard = U".*";

// With "/" as delimiter this gives "[^\/]+?", the shortest run free of slashes. An empty delimiter
// gives "[^]+?", which to_icu_syntax rewrites to a class of all code points.
std::u32string segment_wildcard(const PatternOptions& options) {
  return U"[^" + escape_regexp_string(options.delimiter) + U"]+?";
}

std::u32string_view modifier_string(Modifier m) {
  switch (m) {
    case Modifier::optional: return U"?";
    case Modifier::zero_or_more: return U"*";
    case Modifier::one_or_more: return U"+";
    case Modifier::none: break;
  }
  return U"";
}

// A single-use parser: run() moves parts_ out and leaves index_ at the end. For "/foo/:id" with
// the pathname options, "/foo" collects in pending_, the second "/" becomes the prefix of "id",
// and the result is a fixed part followed by a segment wildcard.
class Parser {
 public:
  Parser(std::vector<Token> tokens, const PatternOptions& options, const EncodingCallback& encode)
      : tokens_(std::move(tokens)), options_(options), encode_(encode), segment_wildcard_(segment_wildcard(options)) {}

  base::Result<std::vector<Part>> run() {
    while (index_ < tokens_.size()) {
      // The character is taken before it is known whether a group follows. If one does, it may be
      // that group's prefix; if not, it is used as fixed text further down.
      const Token* char_token = try_consume(TokenType::character);
      const Token* name_token = try_consume(TokenType::name);
      const Token* regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
      if (name_token || regexp_or_wildcard) {
        std::u32string prefix = char_token ? char_token->value : U"";
        // A character other than the configured prefix is ordinary text, so in "a:id" the "a" goes
        // to pending_ and the group gets an empty prefix.
        if (!prefix.empty() && prefix != options_.prefix) {
          pending_ += prefix;
          prefix.clear();
        }
        if (auto r = flush_pending(); !r) return base::fail(r.error());
        const Token* modifier = try_consume_modifier();
        if (auto r = add_part(prefix, name_token, regexp_or_wildcard, U"", modifier); !r) return base::fail(r.error());
        continue;
      }
      const Token* fixed = char_token ? char_token : try_consume(TokenType::escaped_character);
      if (fixed) {
        pending_ += fixed->value;
        continue;
      }
      if (try_consume(TokenType::open)) {
        std::u32string prefix = consume_text();
        const Token* inner_name = try_consume(TokenType::name);
        const Token* inner_regexp = try_consume_regexp_or_wildcard(inner_name);
        std::u32string suffix = consume_text();
        // A group holds text, at most one name with or without a regexp, and text again. Anything
        // else, such as a nested "{", leaves a token here that is not the closing brace.
        if (!try_consume(TokenType::close)) return base::fail("a pattern has a \"{\" group that is not closed");
        const Token* modifier = try_consume_modifier();
        if (auto r = add_part(prefix, inner_name, inner_regexp, suffix, modifier); !r) return base::fail(r.error());
        continue;
      }
      // What is left is the end token or one that cannot start a construct, such as a leading "+"
      // or a stray "}". The last run of text has to be flushed here, or it would be lost.
      if (auto r = flush_pending(); !r) return base::fail(r.error());
      if (!try_consume(TokenType::end)) return base::fail("a pattern has a misplaced modifier or brace");
    }
    return std::move(parts_);
  }

 private:
  // Advances only on a match, so callers can try types in turn. The pointer refers into tokens_,
  // which is not changed after construction and so keeps it valid.
  const Token* try_consume(TokenType type) {
    if (index_ >= tokens_.size() || tokens_[index_].type != type) return nullptr;
    return &tokens_[index_++];
  }
  const Token* try_consume_modifier() {
    const Token* t = try_consume(TokenType::other_modifier);
    return t ? t : try_consume(TokenType::asterisk);
  }
  // After a name an asterisk is left alone, because in ":id*" it is the modifier. Without a name,
  // the first "*" of "**" is the wildcard and the second its modifier.
  const Token* try_consume_regexp_or_wildcard(const Token* name_token) {
    const Token* t = try_consume(TokenType::regexp);
    if (!name_token && !t) t = try_consume(TokenType::asterisk);
    return t;
  }
  std::u32string consume_text() {
    std::u32string result;
    for (;;) {
      const Token* t = try_consume(TokenType::character);
      if (!t) t = try_consume(TokenType::escaped_character);
      if (!t) break;
      result += t->value;
    }
    return result;
  }

  // Encodes the whole run in one call, so neighbouring characters reach the callback together and
  // form one part. With nothing pending it adds no part.
  base::Result<void> flush_pending() {
    if (pending_.empty()) return {};
    auto encoded = encode_(pending_);
    pending_.clear();
    if (!encoded) return base::fail(encoded.error());
    parts_.push_back(Part{PartType::fixed_text, std::move(*encoded), Modifier::none, U"", U"", U""});
    return {};
  }

  base::Result<void> add_part(const std::u32string& prefix, const Token* name_token, const Token* regexp_or_wildcard,
                              const std::u32string& suffix, const Token* modifier_token) {
    Modifier modifier = Modifier::none;
    if (modifier_token) {
      if (modifier_token->value == U"?")
        modifier = Modifier::optional;
      else if (modifier_token->value == U"*")
        modifier = Modifier::zero_or_more;
      else if (modifier_token->value == U"+")
        modifier = Modifier::one_or_more;
    }
    // A plain "{...}" only groups text, so it rejoins pending_: "a{b}c" ends up as the single
    // fixed part "abc". The suffix is empty here, since the first consume_text already took the
    // whole run.
    if (!name_token && !regexp_or_wildcard && modifier == Modifier::none) {
      pending_ += prefix;
      return {};
    }
    // Earlier text must become a part before this one is appended, or the order of parts would
    // differ from the pattern.
    if (auto r = flush_pending(); !r) return r;
    if (!name_token && !regexp_or_wildcard) {
      // A "{...}" group of fixed text with a modifier; it has no suffix.
      if (prefix.empty()) return {};
      auto encoded = encode_(prefix);
      if (!encoded) return base::fail(encoded.error());
      parts_.push_back(Part{PartType::fixed_text, std::move(*encoded), modifier, U"", U"", U""});
      return {};
    }
    std::u32string regexp_value;
    if (!regexp_or_wildcard)
      regexp_value = segment_wildcard_;
    else if (regexp_or_wildcard->type == TokenType::asterisk)
      regexp_value = kFullWildcard;
    else
      regexp_value = regexp_or_wildcard->value;

    // The kind is decided by value and not by spelling, so "(.*)" and "*" give equal parts. The
    // value is cleared because the type now stands for it.
    PartType type = PartType::regexp;
    if (regexp_value == segment_wildcard_) {
      type = PartType::segment_wildcard;
      regexp_value.clear();
    } else if (regexp_value == kFullWildcard) {
      type = PartType::full_wildcard;
      regexp_value.clear();
    }
    std::u32string name;
    if (name_token) {
      name = name_token->value;
    } else {
      const std::string number = std::to_string(next_numeric_name_++);
      name.assign(number.begin(), number.end());
    }
    if (!names_.insert(name).second) return base::fail("a pattern uses the group name \"" + to_utf8(name) + "\" twice");
    // Prefix and suffix are encoded apart from each other, and the callback is also called when
    // they are empty.
    auto encoded_prefix = encode_(prefix);
    if (!encoded_prefix) return base::fail(encoded_prefix.error());
    auto encoded_suffix = encode_(suffix);
    if (!encoded_suffix) return base::fail(encoded_suffix.error());
    parts_.push_back(Part{type, std::move(regexp_value), modifier, std::move(name), std::move(*encoded_prefix),
                          std::move(*encoded_suffix)});
    return {};
  }

  std::vector<Token> tokens_;
  // Both references must outlive the parser; parse_pattern_string uses it as a temporary within
  // one call.
  const PatternOptions& options_;
  const EncodingCallback& encode_;
  std::u32string segment_wildcard_;
  std::vector<Part> parts_;
  std::set<std::u32string> names_;
  std::u32string pending_;
  std::size_t index_ = 0;
  std::size_t next_numeric_name_ = 0;
};

}  // namespace

PatternOptions default_options() { return {}; }
PatternOptions hostname_options() { return {U".", U"", false}; }
// With "/" as prefix, a slash before a group belongs to that group, so "/a/:b?" also matches "/a".
PatternOptions pathname_options() { return {U"/", U"/", false}; }

base::Result<std::vector<Part>> parse_pattern_string(std::u32string_view input, const PatternOptions& options,
                                                     const EncodingCallback& encode) {
  auto tokens = tokenize(input, TokenizePolicy::strict);
  if (!tokens) return base::fail(tokens.error());
  return Parser(std::move(*tokens), options, encode).run();
}

// "a+b" becomes "a\+b", while "a.b" stays as it is because a dot has no meaning in pattern text.
std::u32string escape_pattern_string(std::u32string_view input) {
  std::u32string out;
  for (char32_t c : input) {
    if (std::u32string_view(U"+*?:{}()\\").find(c) != std::u32string_view::npos) out.push_back(U'\\');
    out.push_back(c);
  }
  return out;
}

// The set is the same as kSyntaxCharacters in the translator, which rejects a backslash before
// other punctuation outside a class. Adding a character here without adding it there would make
// the generated source fail to compile.
std::u32string escape_regexp_string(std::u32string_view input) {
  std::u32string out;
  for (char32_t c : input) {
    if (std::u32string_view(U".+*?^${}()[]|/\\").find(c) != std::u32string_view::npos) out.push_back(U'\\');
    out.push_back(c);
  }
  return out;
}

// names, group_indices and empty_is_undefined get one entry for each part that is not fixed text,
// so they can be read by the same index. "/foo/:id" with pathname options gives
// "^\/foo(?:\/([^\/]+?))$".
GeneratedRegexp generate_regexp(const std::vector<Part>& parts, const PatternOptions& options) {
  GeneratedRegexp out;
  std::u32string& result = out.source;
  result = U"^";
  std::size_t groups = 0;  // capture groups in result[0, counted)
  std::size_t counted = 0;
  for (const Part& part : parts) {
    if (part.type == PartType::fixed_text) {
      if (part.modifier == Modifier::none) {
        result += escape_regexp_string(part.value);
      } else {
        // The group makes the modifier cover the whole text and not just its last character.
        result += U"(?:" + escape_regexp_string(part.value) + U")";
        result += modifier_string(part.modifier);
      }
      continue;
    }
    out.names.push_back(part.name);
    std::u32string value = part.value;
    if (part.type == PartType::segment_wildcard)
      value = segment_wildcard(options);
    else if (part.type == PartType::full_wildcard)
      value = kFullWildcard;
    // A regexp part may hold named groups of its own, which take capture
    // numbers too: count what is emitted to find this part's group. Every
    // emitted piece is a whole construct, so counting piece by piece holds.
    groups += count_capture_groups(std::u32string_view(result).substr(counted));
    // The part's own parenthesis is the next capture to be emitted. A first part with the value
    // "a(?<x>b)" takes numbers 1 and 2, so the part after it gets 3.
    out.group_indices.push_back(groups + 1);
    out.empty_is_undefined.push_back(part.modifier == Modifier::optional && part.prefix.empty() && part.suffix.empty());
    counted = result.size();
    const std::u32string_view mod = modifier_string(part.modifier);
    const bool single = part.modifier == Modifier::none || part.modifier == Modifier::optional;
    if (part.prefix.empty() && part.suffix.empty()) {
      // A repeated value sits in an inner group inside the capture, so the capture holds the
      // entire run and not only its last repetition.
      if (single)
        result += U"(" + value + U")" + std::u32string(mod);
      else
        result += U"((?:" + value + U")" + std::u32string(mod) + U")";
      continue;
    }
    const std::u32string prefix = escape_regexp_string(part.prefix);
    const std::u32string suffix = escape_regexp_string(part.suffix);
    if (single) {
      result += U"(?:" + prefix + U"(" + value + U")" + suffix + U")" + std::u32string(mod);
      continue;
    }
    // Suffix and prefix are repeated between values inside the capture: for "/:p+" the input
    // "/a/b" captures "a/b". This form demands one value, so zero_or_more makes the whole of it
    // optional.
    result += U"(?:" + prefix + U"((?:" + value + U")(?:" + suffix + prefix + U"(?:" + value + U"))*)" + suffix + U")";
    if (part.modifier == Modifier::zero_or_more) result += U"?";
  }
  result += U"$";
  return out;
}

std::u32string generate_pattern_string(const std::vector<Part>& parts, const PatternOptions& options) {
  std::u32string result;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const Part& part = parts[i];
    const Part* previous = i > 0 ? &parts[i - 1] : nullptr;
    const Part* next = i + 1 < parts.size() ? &parts[i + 1] : nullptr;
    const std::u32string_view mod = modifier_string(part.modifier);
    if (part.type == PartType::fixed_text) {
      if (part.modifier == Modifier::none) {
        result += escape_pattern_string(part.value);
      } else {
        result += U"{" + escape_pattern_string(part.value) + U"}";
        result += mod;
      }
      continue;
    }
    const bool custom_name = !part.name.empty() && !is_ascii_digit(part.name[0]);
    // A suffix can be written only inside braces, and so can a prefix that differs from the
    // configured one.
    bool needs_grouping = !part.suffix.empty() || (!part.prefix.empty() && part.prefix != options.prefix);
    if (!needs_grouping && custom_name && part.type == PartType::segment_wildcard && part.modifier == Modifier::none &&
        next && next->prefix.empty() && next->suffix.empty()) {
      // Without braces the name would run on into what follows: ":id" before the text "x" would
      // read as ":idx", and before an unnamed "(\d+)" it would take that as its own regexp.
      if (next->type == PartType::fixed_text) {
        if (!next->value.empty() && is_valid_name_code_point(next->value[0], false)) needs_grouping = true;
      } else if (!next->name.empty() && is_ascii_digit(next->name[0])) {
        needs_grouping = true;
      }
    }
    if (!needs_grouping && part.prefix.empty() && previous && previous->type == PartType::fixed_text &&
        !previous->value.empty() && !options.prefix.empty() && previous->value.back() == options.prefix[0]) {
      needs_grouping = true;
    }
    if (needs_grouping) result += U"{";
    result += escape_pattern_string(part.prefix);
    if (custom_name) result += U":" + part.name;
    if (part.type == PartType::regexp) {
      result += U"(" + part.value + U")";
    } else if (part.type == PartType::segment_wildcard && !custom_name) {
      result += U"(" + segment_wildcard(options) + U")";
    } else if (part.type == PartType::full_wildcard) {
      // A bare "*" right after a name, or after a group without a modifier, would be read as a
      // modifier; "(.*)" is written there instead.
      if (!custom_name && (!previous || previous->type == PartType::fixed_text ||
                           previous->modifier != Modifier::none || needs_grouping || !part.prefix.empty())) {
        result += U"*";
      } else {
        result += U"(";
        result += kFullWildcard;
        result += U")";
      }
    }
    if (part.type == PartType::segment_wildcard && custom_name && !part.suffix.empty() &&
        is_valid_name_code_point(part.suffix[0], false)) {
      // The backslash ends the name: "{:a\b}" is the name "a" with suffix "b", where "{:ab}" would
      // be one name.
      result += U"\\";
    }
    result += escape_pattern_string(part.suffix);
    if (needs_grouping) result += U"}";
    result += mod;
  }
  return result;
}

}  // namespace urlpattern::detail
