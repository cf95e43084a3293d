/*
 * Turns a pattern string into a list of tokens in one left-to-right pass. The main loop reads the
 * code point at the token start, picks a token type from it, and leaves names and regular
 * expression groups to helpers that scan further. They share the token start and a separate read
 * head; storing a token is what moves the start forward. A malformed piece either fails the run or
 * becomes a one-character invalid token, as the policy decides.
 */
#include "tokenizer.hpp"

#include "code_points.hpp"

namespace urlpattern::detail {
namespace {

class Tokenizer {
 public:
  Tokenizer(std::u32string_view input, TokenizePolicy policy) : input_(input), policy_(policy) {}

  // Good for one call per object, since the finished list is moved out of tokens_.
  base::Result<std::vector<Token>> run() {
    while (index_ < input_.size()) {
      seek_and_next(index_);
      if (cp_ == U'*') {
        add_default_position_and_length(TokenType::asterisk);
      } else if (cp_ == U'+' || cp_ == U'?') {
        add_default_position_and_length(TokenType::other_modifier);
      } else if (cp_ == U'\\') {
        if (index_ == input_.size() - 1) {
          if (!error(next_, index_)) return base::fail("a pattern ends with a lone backslash");
          continue;
        }
        // The value starts after the backslash while the token's index stays on it: an escaped "*"
        // with its backslash at 3 gets index 3 and value "*", and scanning resumes at 5.
        const std::size_t escaped = next_;
        next();
        add_default_length(TokenType::escaped_character, next_, escaped);
      } else if (cp_ == U'{') {
        add_default_position_and_length(TokenType::open);
      } else if (cp_ == U'}') {
        add_default_position_and_length(TokenType::close);
      } else if (cp_ == U':') {
        if (!name()) return base::fail("a pattern has a group name that is missing or invalid");
      } else if (cp_ == U'(') {
        if (!regexp()) return base::fail("a pattern has a malformed regular expression group");
      } else {
        add_default_position_and_length(TokenType::character);
      }
    }
    add_default_length(TokenType::end, index_, index_);
    return std::move(tokens_);
  }

 private:
  // Reads without a bounds check, so a caller must know that next_ is below the input's size.
  void next() { cp_ = input_[next_++]; }
  void seek_and_next(std::size_t at) {
    next_ = at;
    next();
  }
  void add(TokenType type, std::size_t next_position, std::size_t value_position, std::size_t value_length) {
    tokens_.push_back(Token{type, index_, std::u32string(input_.substr(value_position, value_length))});
    index_ = next_position;
  }
  void add_default_length(TokenType type, std::size_t next_position, std::size_t value_position) {
    add(type, next_position, value_position, next_position - value_position);
  }
  void add_default_position_and_length(TokenType type) { add_default_length(type, next_, index_); }

  // false: the strict policy refuses the input.
  bool error(std::size_t next_position, std::size_t value_position) {
    if (policy_ == TokenizePolicy::strict) return false;
    add_default_length(TokenType::invalid_char, next_position, value_position);
    return true;
  }

  // The code point that ends the name has been read, but position still points at it, so run()
  // reads it again: ":id/" yields "id" and resumes at the slash.
  bool name() {
    std::size_t position = next_;
    const std::size_t start = position;
    while (position < input_.size()) {
      seek_and_next(position);
      if (!is_valid_name_code_point(cp_, position == start)) break;
      position = next_;
    }
    if (position <= start) return error(start, index_);
    add_default_length(TokenType::name, position, start);
    return true;
  }

  // Depth starts at 1 for the parenthesis run() has read. An escaped pair is skipped whole, so an
  // escaped parenthesis does not change the depth.
  bool regexp() {
    std::size_t depth = 1;
    std::size_t position = next_;
    const std::size_t start = position;
    while (position < input_.size()) {
      seek_and_next(position);
      if (cp_ > 0x7F) return error(start, index_);
      if (position == start && cp_ == U'?') return error(start, index_);
      if (cp_ == U'\\') {
        if (position == input_.size() - 1) return error(start, index_);
        next();
        if (cp_ > 0x7F) return error(start, index_);
        position = next_;
        continue;
      }
      if (cp_ == U')') {
        if (--depth == 0) {
          position = next_;
          break;
        }
      } else if (cp_ == U'(') {
        ++depth;
        if (position == input_.size() - 1) return error(start, index_);
        const std::size_t temporary = next_;
        next();
        // Only non-capturing and assertion groups may nest: a nested
        // capture would shift the numbering of the pattern's own groups.
        if (cp_ != U'?') return error(start, index_);
        // The lookahead is undone so that the loop reads the question mark itself.
        next_ = temporary;
      }
      position = next_;
    }
    if (depth != 0) return error(start, index_);
    // Here position is past the closing parenthesis: "(ab)" has start 1 and position 4, so length
    // 2, while "()" gives 0 and is refused.
    const std::size_t length = position - start - 1;
    if (length == 0) return error(start, index_);
    add(TokenType::regexp, position, start, length);
    return true;
  }

  std::u32string_view input_;
  TokenizePolicy policy_;
  std::vector<Token> tokens_;
  std::size_t index_ = 0;
  std::size_t next_ = 0;
  char32_t cp_ = 0;
};

}  // namespace

base::Result<std::vector<Token>> tokenize(std::u32string_view input, TokenizePolicy policy) {
  return Tokenizer(input, policy).run();
}

}  // namespace urlpattern::detail
