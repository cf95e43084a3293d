/*
 * Decodes and encodes Base64 text. Decoding rests on tables built at compile time: one per reading
 * that gives each byte a value or a mark, and four that hold values already shifted into place for
 * groups of four. decode_base64 makes a buffer from the size bound, lets decode_base64_into fill
 * it and cuts it to the count that comes back. Encoding shares none of these tables and needs only
 * the alphabet.
 */
#include "text/base64.hpp"

#include <array>
#include <cstdint>

namespace text {

namespace {

// The marks lie above 63, so one lookup tells a six-bit value from an instruction to skip, stop or
// fail.
constexpr std::uint8_t kSkip = 0x40, kEnd = 0x41, kBad = 0xFF;

constexpr std::array<std::uint8_t, 256> make_table(Base64 reading) {
  std::array<std::uint8_t, 256> t{};
  t.fill(kBad);
  for (int i = 0; i < 26; ++i) {
    t['A' + i] = static_cast<std::uint8_t>(i);
    t['a' + i] = static_cast<std::uint8_t>(26 + i);
  }
  for (int i = 0; i < 10; ++i) t['0' + i] = static_cast<std::uint8_t>(52 + i);
  t['+'] = 62;
  t['/'] = 63;
  // In the strict table these bytes stay kBad, so an "=" that remains inside the text after the
  // trailing ones are stripped makes decoding fail.
  if (reading == Base64::Lenient) {
    t['\t'] = t['\n'] = t['\r'] = t[' '] = kSkip;
    t['='] = kEnd;
  }
  return t;
}
constexpr std::array<std::uint8_t, 256> kStrict = make_table(Base64::Strict);
constexpr std::array<std::uint8_t, 256> kLenient = make_table(Base64::Lenient);

// The alphabet's values placed at their bit position in a group of four,
// with a flag above the 24 data bits for every byte outside the alphabet.
constexpr std::uint32_t kNotAlphabet = 1u << 24;
constexpr std::array<std::uint32_t, 256> make_shifted(unsigned shift) {
  std::array<std::uint32_t, 256> t{};
  // Built from the strict table for both readings: white space and "=" raise the flag too, and the
  // byte-by-byte loop then decides by the reading's own table.
  for (int i = 0; i < 256; ++i) t[i] = kStrict[i] < 64 ? std::uint32_t{kStrict[i]} << shift : kNotAlphabet;
  return t;
}
constexpr auto kAt18 = make_shifted(18), kAt12 = make_shifted(12), kAt6 = make_shifted(6), kAt0 = make_shifted(0);

}  // namespace

// The caller must give out enough room for the whole result; nothing here checks it. On nullopt
// some bytes may already have been written.
std::optional<std::size_t> decode_base64_into(std::string_view text, Base64 reading, char* out) {
  const auto& table = reading == Base64::Strict ? kStrict : kLenient;
  if (reading == Base64::Strict) {
    while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  }
  char* o = out;
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto* end = p + text.size();
  std::uint32_t acc = 0;  // only the low 16 bits matter
  unsigned pending = 0;
  while (p < end) {
    // Fast path: four alphabet bytes with no bits pending make three bytes,
    // exactly what the bit walk below would emit.
    if (pending == 0) {
      while (end - p >= 4) {
        std::uint32_t v = kAt18[p[0]] | kAt12[p[1]] | kAt6[p[2]] | kAt0[p[3]];
        // Nothing has been written or advanced yet, so the loop below rereads the same four bytes
        // singly. The fast path resumes once pending is back at 0.
        if (v & kNotAlphabet) break;
        o[0] = static_cast<char>(v >> 16);
        o[1] = static_cast<char>(v >> 8);
        o[2] = static_cast<char>(v);
        o += 3;
        p += 4;
        acc = v & 0xFFFF;
      }
      if (p == end) break;
    }
    std::uint8_t v = table[*p++];
    if (v == kSkip) continue;
    if (v == kEnd) break;
    if (v == kBad) return std::nullopt;
    acc = ((acc << 6) | v) & 0xFFFF;
    // pending counts the bits held but not yet written. For "TWE=" the values 19, 22, 4 take it to
    // 6, 4, 2 and write "M" and "a"; the last 2 bits are dropped.
    if (pending < 2) {
      pending += 6;
    } else {
      pending -= 2;
      *o++ = static_cast<char>((acc >> pending) & 0xFF);
    }
  }
  return static_cast<std::size_t>(o - out);
}

std::optional<std::string> decode_base64(std::string_view text, Base64 reading) {
  std::string out(base64_decoded_bound(text.size()), '\0');
  auto size = decode_base64_into(text, reading, out.data());
  if (!size) return std::nullopt;
  out.resize(*size);
  return out;
}

std::string encode_base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Filling with "=" up front means the tail below only writes its letters: one byte gives (1 + 2)
  // / 3 * 4 = 4 characters, two of them padding.
  std::string out((bytes.size() + 2) / 3 * 4, '=');
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t n = bytes.size(), o = 0, i = 0;
  for (; i + 3 <= n; i += 3, o += 4) {
    std::uint32_t v = std::uint32_t{p[i]} << 16 | std::uint32_t{p[i + 1]} << 8 | p[i + 2];
    out[o] = kAlphabet[v >> 18];
    out[o + 1] = kAlphabet[(v >> 12) & 63];
    out[o + 2] = kAlphabet[(v >> 6) & 63];
    out[o + 3] = kAlphabet[v & 63];
  }
  if (i < n) {
    // A missing second byte counts as zero bits. "M" is 0x4D0000, which gives 19 and 16, so
    // "TQ==".
    std::uint32_t v = std::uint32_t{p[i]} << 16 | (i + 1 < n ? std::uint32_t{p[i + 1]} << 8 : 0);
    out[o] = kAlphabet[v >> 18];
    out[o + 1] = kAlphabet[(v >> 12) & 63];
    if (i + 1 < n) out[o + 2] = kAlphabet[(v >> 6) & 63];
  }
  return out;
}

}  // namespace text
