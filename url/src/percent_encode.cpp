/*
 * Percent-encodes and decodes byte strings for the URL code. The rules for which printable bytes
 * each encode set adds are spelled out once, then folded at compile time into a table that both
 * the membership test and the encoder read. Decoding does not consult the sets: it turns back
 * whatever complete escape it finds.
 */
#include "url/percent_encode.hpp"

#include <array>
#include <cstdint>

namespace url {
namespace {

// Answers for printable ASCII only; EncodeTable adds the other bytes. The sets build on each other
// by recursion: FormUrlencoded asks Component, then Userinfo, Path and Query, so a byte added to
// Query reaches all of these and SpecialQuery too.
constexpr bool in_extra(unsigned char b, EncodeSet set) {
  switch (set) {
    case EncodeSet::C0Control: return false;
    case EncodeSet::Fragment: return b == ' ' || b == '"' || b == '<' || b == '>' || b == '`';
    case EncodeSet::Query: return b == ' ' || b == '"' || b == '#' || b == '<' || b == '>';
    case EncodeSet::SpecialQuery: return in_extra(b, EncodeSet::Query) || b == '\'';
    case EncodeSet::Path:
      return in_extra(b, EncodeSet::Query) || b == '?' || b == '^' || b == '`' || b == '{' || b == '}';
    case EncodeSet::Userinfo:
      return in_extra(b, EncodeSet::Path) || b == '/' || b == ':' || b == ';' || b == '=' || b == '@' ||
             (b >= '[' && b <= '^') || b == '|';
    case EncodeSet::Component:
      // The range from '$' to '&' takes in '%', so Component and FormUrlencoded escape an existing
      // escape again: "%20" becomes "%2520". The sets above leave '%' alone.
      return in_extra(b, EncodeSet::Userinfo) || (b >= '$' && b <= '&') || b == '+' || b == ',';
    case EncodeSet::FormUrlencoded:
      return in_extra(b, EncodeSet::Component) || b == '!' || (b >= '\'' && b <= ')') || b == '~';
  }
  return false;
}

// Relies on FormUrlencoded having the highest value in the enum. A mask has eight bits, so a ninth
// set would need a wider element type in EncodeTable.
constexpr unsigned kSetCount = static_cast<unsigned>(EncodeSet::FormUrlencoded) + 1;

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One bit per encode set for every byte, built once at compile time so the
// parser's per-byte test is a single load.
struct EncodeTable {
  std::array<std::uint8_t, 256> bits{};
  constexpr EncodeTable() {
    for (unsigned b = 0; b < 256; ++b) {
      std::uint8_t mask = 0;
      for (unsigned s = 0; s < kSetCount; ++s) {
        const bool in = b < 0x20 || b > 0x7E || in_extra(static_cast<unsigned char>(b), static_cast<EncodeSet>(s));
        if (in) mask = static_cast<std::uint8_t>(mask | (1u << s));
      }
      bits[b] = mask;
    }
  }
};

constexpr EncodeTable kEncodeTable;

}  // namespace

bool in_encode_set(unsigned char byte, EncodeSet set) {
  // Every set holds the C0 controls and everything above "~"; since UTF-8
  // lead and trail bytes are all >= 0x80, encoding byte by byte equals
  // encoding code point by code point.
  return (kEncodeTable.bits[byte] >> static_cast<unsigned>(set)) & 1u;
}

void percent_encode_append(std::string& out, std::string_view utf8, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const unsigned shift = static_cast<unsigned>(set);
  std::size_t run = 0;  // start of the bytes not yet copied
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (((kEncodeTable.bits[b] >> shift) & 1u) == 0) continue;
    // Copies the pending unescaped bytes in one go. For "a b" with Query, the space at index 1
    // flushes "a", appends "%20" and moves run to 2; the append after the loop then copies "b".
    out.append(utf8.data() + run, i - run);
    const char escaped[3] = {'%', kHex[b >> 4], kHex[b & 0x0F]};
    out.append(escaped, 3);
    run = i + 1;
  }
  out.append(utf8.data() + run, utf8.size() - run);
}

std::string percent_encode(std::string_view utf8, EncodeSet set) {
  std::string out;
  out.reserve(utf8.size());
  percent_encode_append(out, utf8, set);
  return out;
}

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    // A '%' without two hex digits after it is copied as it stands, so "%4G" is unchanged, while
    // "%41" gives 4 * 16 + 1 = 65, 'A'. The output can be arbitrary bytes, not only valid UTF-8.
    if (input[i] == '%' && i + 2 < input.size() && hex_value(input[i + 1]) >= 0 && hex_value(input[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2])));
      i += 2;
    } else {
      out.push_back(input[i]);
    }
  }
  return out;
}

}  // namespace url
