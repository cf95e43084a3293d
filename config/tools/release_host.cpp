// Build tool: judges host settings as the shell will read them, through the
// URL parser's own host parser, for the release guard (cmake/ReleaseGuard.cmake).
//   release_host <host>...   one line per host: fit, loopback, unspecified or
//                            not-a-host
// Every spelling the parser takes counts: 127.1 and 0x7f.1 are 127.0.0.1,
// APP.LOCALHOST. is app.localhost, an IPv6 address may come without brackets.
#include <arpa/inet.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "url/url.hpp"

namespace {

enum class Verdict { fit, loopback, unspecified, not_a_host };

constexpr const char* kVerdictNames[] = {"fit", "loopback", "unspecified", "not-a-host"};

Verdict judge_ipv4(std::uint32_t address) {
  if (address >> 24 == 127) return Verdict::loopback;
  if (address == 0) return Verdict::unspecified;
  return Verdict::fit;
}

// A serialized IPv6 host ("[...]"): ::1, ::, and IPv4 addresses mapped
// into IPv6 (::ffff:0:0/96) judged as the address they carry.
Verdict judge_ipv6(const std::string& host) {
  std::array<unsigned char, 16> bytes{};
  const std::string inner = host.substr(1, host.size() - 2);
  if (::inet_pton(AF_INET6, inner.c_str(), bytes.data()) != 1) return Verdict::not_a_host;
  bool zero_prefix = true;
  for (int i = 0; i < 10; ++i) zero_prefix = zero_prefix && bytes[i] == 0;
  const std::uint32_t low = std::uint32_t{bytes[12]} << 24 | std::uint32_t{bytes[13]} << 16 |
                            std::uint32_t{bytes[14]} << 8 | std::uint32_t{bytes[15]};
  if (zero_prefix && bytes[10] == 0 && bytes[11] == 0) {
    if (low == 0) return Verdict::unspecified;
    if (low == 1) return Verdict::loopback;
  }
  if (zero_prefix && bytes[10] == 0xff && bytes[11] == 0xff) return judge_ipv4(low);
  return Verdict::fit;
}

// A serialized domain, lower case: localhost, localhost.localdomain and
// every name under .localhost, with or without the root's trailing dot.
Verdict judge_domain(std::string_view host) {
  if (host.ends_with('.')) host.remove_suffix(1);
  if (host == "localhost" || host == "localhost.localdomain" || host.ends_with(".localhost")) return Verdict::loopback;
  return Verdict::fit;
}

Verdict judge(std::string_view value) {
  std::optional<std::string> host = url::parse_host(value, false);
  // An IPv6 address without its brackets.
  if (!host && value.find(':') != std::string_view::npos && !value.starts_with('['))
    host = url::parse_host("[" + std::string(value) + "]", false);
  if (!host || host->empty()) return Verdict::not_a_host;
  if (host->front() == '[') return judge_ipv6(*host);
  std::array<unsigned char, 4> v4{};
  if (::inet_pton(AF_INET, host->c_str(), v4.data()) == 1)
    return judge_ipv4(std::uint32_t{v4[0]} << 24 | std::uint32_t{v4[1]} << 16 | std::uint32_t{v4[2]} << 8 | v4[3]);
  return judge_domain(*host);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) std::printf("%s\n", kVerdictNames[static_cast<int>(judge(argv[i]))]);
  return 0;
}
