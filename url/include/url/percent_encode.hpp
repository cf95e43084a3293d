// Percent-encode sets and percent-encoding/decoding of UTF-8 text.
#pragma once
#include <string>
#include <string_view>

namespace url {

enum class EncodeSet {
  C0Control,
  Fragment,
  Query,
  SpecialQuery,
  Path,
  Userinfo,
  Component,
  FormUrlencoded,
};

bool in_encode_set(unsigned char byte, EncodeSet set);
// Appends the UTF-8 text with every byte of the set written as "%XX".
void percent_encode_append(std::string& out, std::string_view utf8, EncodeSet set);
std::string percent_encode(std::string_view utf8, EncodeSet set);
// Byte-wise percent-decoding: "%" not followed by two hex digits stays as is.
std::string percent_decode(std::string_view input);

}  // namespace url
