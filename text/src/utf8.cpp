/*
 * Converts between UTF-8 and code points, and checks bytes for well-formedness or plain ASCII. The
 * decoder and the validator keep the same lead-byte and continuation ranges, and lossy_utf8
 * depends on that: it returns valid text as it is and sends the rest through decoding and
 * encoding. The two must therefore change together.
 */
#include "text/text.hpp"

// UTF-8 decoding and encoding. Malformed input decodes by the Encoding
// Standard (one U+FFFD per maximal bad subpart), the way browsers do.
#include <cstdint>
#include <cstring>

namespace text {

// needed is how many continuation bytes the current lead asks for and seen how many have come. E2
// 82 41 gives one U+FFFD for the cut-off sequence, then "A".
std::u32string decode_utf8(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  char32_t cp = 0;
  int needed = 0, seen = 0;
  unsigned lower = 0x80, upper = 0xBF;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (needed == 0) {
      if (b <= 0x7F) {
        out.push_back(b);
      } else if (b >= 0xC2 && b <= 0xDF) {
        needed = 1;
        cp = b & 0x1F;
      } else if (b >= 0xE0 && b <= 0xEF) {
        // Only the second byte has a narrowed range. It keeps out overlong forms after E0 and F0,
        // surrogates after ED and values past U+10FFFF after F4, so the finished cp needs no
        // check.
        if (b == 0xE0) lower = 0xA0;
        if (b == 0xED) upper = 0x9F;
        needed = 2;
        cp = b & 0x0F;
      } else if (b >= 0xF0 && b <= 0xF4) {
        if (b == 0xF0) lower = 0x90;
        if (b == 0xF4) upper = 0x8F;
        needed = 3;
        cp = b & 0x07;
      } else {
        out.push_back(U'\uFFFD');
      }
      continue;
    }
    if (b < lower || b > upper) {
      // The broken sequence yields one U+FFFD and this byte starts afresh.
      cp = 0;
      needed = seen = 0;
      lower = 0x80;
      upper = 0xBF;
      out.push_back(U'\uFFFD');
      // Cancels the loop's increment so this byte is read again as a lead. i is at least 1 here,
      // since a lead came before, and needed is now 0, so the byte cannot be sent back twice.
      --i;
      continue;
    }
    lower = 0x80;
    upper = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
    if (++seen == needed) {
      out.push_back(cp);
      cp = 0;
      needed = seen = 0;
    }
  }
  // Input that ends inside a sequence yields a single replacement, however many of its bytes were
  // present.
  if (needed != 0) out.push_back(U'\uFFFD');
  return out;
}

// Does not reject surrogates or values above U+10FFFF; the caller must pass real scalars. U+20AC
// takes the third branch and becomes E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string encode_utf8(std::u32string_view cps) {
  std::string out;
  // A lower bound of one byte per code point; text beyond ASCII makes the string grow.
  out.reserve(cps.size());
  for (char32_t cp : cps) append_utf8(out, cp);
  return out;
}

std::string lossy_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  return encode_utf8(decode_utf8(bytes));
}

bool is_valid_utf8(std::string_view bytes) {
  // The same byte ranges the decoder above accepts.
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b <= 0x7F) {
      ++i;
      continue;
    }
    int needed = 0;
    unsigned lower = 0x80, upper = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      needed = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      if (b == 0xE0) lower = 0xA0;
      if (b == 0xED) upper = 0x9F;
      needed = 2;
    } else if (b >= 0xF0 && b <= 0xF4) {
      if (b == 0xF0) lower = 0x90;
      if (b == 0xF4) upper = 0x8F;
      needed = 3;
    } else {
      return false;
    }
    ++i;
    // The narrowed range holds for the first continuation byte and is widened after it. Running
    // out of bytes here means a truncated sequence.
    for (int k = 0; k < needed; ++k, ++i) {
      if (i >= n) return false;
      const auto t = static_cast<unsigned char>(bytes[i]);
      if (t < lower || t > upper) return false;
      lower = 0x80;
      upper = 0xBF;
    }
  }
  return true;
}

// Accepts bytes 0x20 through 0x7F, and an empty view. Tabs and newlines fail.
bool is_printable_ascii(std::string_view bytes) {
  // Eight bytes at a time: a byte below 0x20 borrows into its top bit, one
  // above 0x7F has it set. A borrow only reaches the next byte when this one
  // is flagged already.
  constexpr std::uint64_t kSpaces = 0x2020202020202020ull;
  constexpr std::uint64_t kTops = 0x8080808080808080ull;
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    // memcpy reads the word at any alignment. Byte order does not matter, as all eight bytes get
    // the same test.
    std::memcpy(&word, bytes.data() + i, 8);
    // 0x0A - 0x20 wraps to 0xEA, whose top bit is set, while 0x41 - 0x20 is 0x21 and passes.
    // Or-ing in the word itself catches bytes such as 0xC1, which lose no top bit only by luck of
    // the subtraction.
    if (((word - kSpaces) | word) & kTops) return false;
  }
  for (; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x20 || b >= 0x80) return false;
  }
  return true;
}

}  // namespace text
