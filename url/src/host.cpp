/*
 * Turns the host part of a URL into its serialized form. parse_host picks the route: brackets lead
 * to the IPv6 parser, a non-special URL to the opaque host check, and the rest through
 * domain_to_ascii. A domain whose last label looks numeric must then parse as IPv4 or the host
 * fails. Addresses are parsed to numbers and written out again, so different spellings of one
 * address end up equal.
 */
#include <array>

#include "host_internal.hpp"
#include "url/percent_encode.hpp"
#include "url/url.hpp"
#include "utf8.hpp"

namespace url::detail {
namespace {

int digit_value(char c, int radix) {
  int v = -1;
  if (c >= '0' && c <= '9')
    v = c - '0';
  else if (c >= 'a' && c <= 'f')
    v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F')
    v = c - 'A' + 10;
  // Digits outside the radix give -1 too, such as "8" in octal; an unknown character keeps its -1,
  // which is below any radix.
  return v < radix ? v : -1;
}

bool is_ascii_hex(char c) { return digit_value(c, 16) >= 0; }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Saturates well above 2^32 so that overlong parts still fail the range checks.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  // An empty part is an error, but a prefix with nothing after it counts as zero below: both "0x"
  // and "0" give 0.
  if (input.empty()) return std::nullopt;
  int radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  if (input.empty()) return 0;
  constexpr std::uint64_t kCap = std::uint64_t{1} << 40;
  std::uint64_t value = 0;
  for (char c : input) {
    const int d = digit_value(c, radix);
    if (d < 0) return std::nullopt;
    value = value * static_cast<unsigned>(radix) + static_cast<unsigned>(d);
    // Capping at each step keeps the next multiplication within 64 bits: at most 2^40 * 16 + 15.
    if (value > kCap) value = kCap;
  }
  return value;
}

}  // namespace

bool ends_in_number(std::string_view input) {
  // The last label, after dropping one empty label at the end.
  if (input.empty()) return false;
  if (input.back() == '.') input.remove_suffix(1);
  const auto dot = input.rfind('.');
  const auto last = dot == std::string_view::npos ? input : input.substr(dot + 1);
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return parse_ipv4_number(last).has_value();
}

std::optional<std::uint32_t> parse_ipv4(std::string_view input) {
  // Split on dots with one empty last part dropped; more than four parts fail.
  if (!input.empty() && input.back() == '.') input.remove_suffix(1);
  std::array<std::uint64_t, 4> numbers{};
  std::size_t count = 0;
  for (std::size_t start = 0;;) {
    const auto dot = input.find('.', start);
    const auto part = input.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // Checked before the store, so a fifth part cannot write past the array.
    if (count == numbers.size()) return std::nullopt;
    auto number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers[count++] = *number;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  for (std::size_t i = 0; i + 1 < count; ++i)
    if (numbers[i] > 255) return std::nullopt;
  // The last part fills all the bytes the earlier ones leave. "127.1" has count 2, so the limit is
  // 2^24 and the result is 127 * 2^24 + 1, that is 127.0.0.1.
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - count));
  if (numbers[count - 1] >= limit) return std::nullopt;
  std::uint64_t ipv4 = numbers[count - 1];
  for (std::size_t i = 0; i + 1 < count; ++i) ipv4 += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(ipv4);
}

std::string serialize_ipv4(std::uint32_t address) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) out.push_back('.');
  }
  return out;
}

// compress is the index just after the zero piece that "::" stands for, or -1 while none was seen.
// Pieces after it are stored right behind it first and moved to the end once their number is
// known.
std::optional<Ipv6Address> parse_ipv6(std::string_view input) {
  Ipv6Address address{};
  int piece_index = 0;
  int compress = -1;
  std::size_t p = 0;
  // Reads past the end give NUL, which matches none of the characters tested, so looking ahead
  // needs no bounds check.
  const auto at = [&](std::size_t i) -> char { return i < input.size() ? input[i] : '\0'; };
  const auto eof = [&] { return p >= input.size(); };

  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece_index;
  }
  while (!eof()) {
    // Guards the writes below: a ninth piece fails before address is indexed with 8.
    if (piece_index == 8) return std::nullopt;
    if (at(p) == ':') {
      // A second "::" would leave the number of zeros in each undecided.
      if (compress != -1) return std::nullopt;
      ++p;
      compress = ++piece_index;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && !eof() && is_ascii_hex(at(p))) {
      value = value * 16 + static_cast<unsigned>(digit_value(at(p), 16));
      ++p;
      ++length;
    }
    if (!eof() && at(p) == '.') {
      if (length == 0) return std::nullopt;
      // The digits just read as hexadecimal belong to a dotted IPv4 tail, so step back and read
      // them again as decimal.
      p -= static_cast<std::size_t>(length);
      // The tail fills two pieces, so it can start at index 6 at the latest.
      if (piece_index > 6) return std::nullopt;
      int numbers_seen = 0;
      while (!eof()) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4)
            ++p;
          else
            return std::nullopt;
        }
        if (eof() || !is_ascii_digit(at(p))) return std::nullopt;
        while (!eof() && is_ascii_digit(at(p))) {
          const int number = at(p) - '0';
          if (ipv4_piece == -1)
            ipv4_piece = number;
          else if (ipv4_piece == 0)
            return std::nullopt;
          else
            ipv4_piece = ipv4_piece * 10 + number;
          if (ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        // Two decimal numbers share a piece: "1.2" gives 1 * 0x100 + 2 = 0x0102. The index
        // therefore moves on after the second and fourth number only.
        address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (!eof() && at(p) == ':') {
      ++p;
      // A single colon at the end fails. In "1::" the second colon is still unread here and is
      // taken as the compression on the next turn.
      if (eof()) return std::nullopt;
    } else if (!eof()) {
      return std::nullopt;
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  if (compress != -1) {
    // For "::1", compress is 1 and the 1 sits at index 1, so swaps is 1 and it trades places with
    // the zero at index 7.
    int swaps = piece_index - compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return std::nullopt;
  }
  return address;
}

// best starts at 1, so a lone zero piece is written as "0"; the strict comparison keeps the
// earlier of two equal runs.
std::string serialize_ipv6(const Ipv6Address& address) {
  // The first longest run of two or more zero pieces is written as "::".
  int compress = -1, best = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best) {
      best = j - i;
      compress = i;
    }
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (compress == i) {
      // Past the start, the previous piece has already written one colon. 1, six zeros, 1 gives
      // "1:", ":" and "1", so "1::1".
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    unsigned v = address[i];
    char digits[4];
    int n = 0;
    // Runs at least once so that zero gives a digit. Digits come out lowest first and are then
    // appended in reverse.
    do {
      digits[n++] = kHex[v & 0xF];
      v >>= 4;
    } while (v != 0);
    while (n > 0) out.push_back(digits[--n]);
    if (i != 7) out.push_back(':');
  }
  return out;
}

// "%" is not among the forbidden code points, so escapes already in the host are let through
// undecoded. An empty input also passes the check.
std::optional<std::string> parse_opaque_host(std::string_view input) {
  for (char c : input)
    if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) return std::nullopt;
  return percent_encode(input, EncodeSet::C0Control);
}

}  // namespace url::detail

namespace url {

std::optional<std::string> parse_host(std::string_view input, bool is_opaque) {
  using namespace detail;
  // Tested before is_opaque, so bracketed IPv6 addresses work in special and non-special URLs
  // alike.
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return std::nullopt;
    auto v6 = parse_ipv6(input.substr(1, input.size() - 2));
    if (!v6) return std::nullopt;
    return "[" + serialize_ipv6(*v6) + "]";
  }
  if (is_opaque) return parse_opaque_host(input);
  // Percent-decoding and UTF-8 repair change nothing in ASCII without "%".
  bool plain_ascii = true;
  for (char c : input) {
    if (c == '%' || static_cast<unsigned char>(c) >= 0x80) {
      plain_ascii = false;
      break;
    }
  }
  auto ascii =
      plain_ascii ? domain_to_ascii(input, false) : domain_to_ascii(to_valid_utf8(percent_decode(input)), false);
  if (!ascii) return std::nullopt;
  // Tests the converted name, so an escaped digit counts as well: "127.0.0.%31" is decoded first
  // and then read as 127.0.0.1.
  if (ends_in_number(*ascii)) {
    auto v4 = parse_ipv4(*ascii);
    if (!v4) return std::nullopt;
    return serialize_ipv4(*v4);
  }
  return ascii;
}

}  // namespace url
