// The pattern tokenizer: splits a pattern string into fixed characters,
// names, regexp groups, braces and modifiers.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace urlpattern::detail {

enum class TokenType {
  open,
  close,
  regexp,
  name,
  character,
  escaped_character,
  other_modifier,
  asterisk,
  end,
  invalid_char
};

struct Token {
  TokenType type;
  std::size_t index;  // code point offset of the token in the input
  std::u32string value;
};

// strict: a malformed piece fails; lenient: it becomes an invalid_char token
// (the constructor-string parser only needs the outline).
enum class TokenizePolicy { strict, lenient };

// The list always ends with an end token.
base::Result<std::vector<Token>> tokenize(std::u32string_view input, TokenizePolicy policy);

}  // namespace urlpattern::detail
