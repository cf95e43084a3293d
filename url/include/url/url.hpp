// WHATWG URL Standard: the basic URL parser and serializer.
// Pure, thread-safe; depends only on text/ and ICU (for IDNA).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace url {

struct Url {
  std::string scheme;                 // lower case, without ":"
  std::string username;               // percent-encoded
  std::string password;               // percent-encoded
  std::optional<std::string> host;    // serialized host: domain, dotted IPv4, "[v6]", opaque, or "" (empty host)
  std::optional<std::uint16_t> port;  // none when default or absent
  bool has_opaque_path = false;
  std::string opaque_path;              // when has_opaque_path
  std::vector<std::string> path;        // segments, when !has_opaque_path
  std::optional<std::string> query;     // without "?"
  std::optional<std::string> fragment;  // without "#"

  bool is_special() const;
  bool has_credentials() const { return !username.empty() || !password.empty(); }

  // Serializers and the URL API's getters.
  std::string href(bool exclude_fragment = false) const;
  std::string origin() const;     // "null" for opaque origins
  std::string protocol() const;   // scheme + ":"
  std::string host_port() const;  // API "host": hostname[:port]
  std::string hostname() const;   // API "hostname"
  std::string port_string() const;
  std::string pathname() const;
  std::string search() const;  // "" or "?" + query
  std::string hash() const;    // "" or "#" + fragment
};

// Basic URL parser; nullopt is failure.
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);
std::optional<Url> parse(std::string_view input, std::string_view base);

// The URL API's setters (the basic URL parser with a state override). They
// change nothing when the new value is refused, as the Standard says.
void set_href(Url&, std::string_view);  // replaces the whole URL when it parses
void set_protocol(Url&, std::string_view);
void set_username(Url&, std::string_view);
void set_password(Url&, std::string_view);
void set_host(Url&, std::string_view);
void set_hostname(Url&, std::string_view);
void set_port(Url&, std::string_view);
void set_pathname(Url&, std::string_view);
void set_search(Url&, std::string_view);
void set_hash(Url&, std::string_view);

// Host parsing pieces, for URLPattern canonicalization and tests.
// domain_to_ascii: UTS #46 with the Standard's flags (CheckHyphens false,
// CheckBidi true, CheckJoiners true, UseSTD3ASCIIRules false,
// Transitional false, VerifyDnsLength = be_strict).
std::optional<std::string> domain_to_ascii(std::string_view domain, bool be_strict = false);
// The host parser (is_opaque: the URL is not special).
std::optional<std::string> parse_host(std::string_view input, bool is_opaque);
bool is_special_scheme(std::string_view scheme);
std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace url
