/*
 * Rewrites one piece of a URL component into the form a parsed URL holds, or fails with a message
 * quoting the piece. Protocol, hostname and pathname go through the url library; username,
 * password, search, hash and opaque path are percent-encoded here against a byte set; ports and
 * IPv6 text are checked by hand. No state is kept between calls, and an empty piece gives an empty
 * string.
 */
#include "canon.hpp"

#include "url/url.hpp"

namespace urlpattern::detail {
namespace {

enum class EncodeSet { c0_control, fragment, special_query, userinfo };

// Controls, DEL and bytes from 0x80 up are encoded in each set, so the switch decides printable
// ASCII alone. "%" is in no set: an escape already present, such as "%20", passes through instead
// of becoming "%2520".
bool in_set(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E) return true;
  switch (set) {
    case EncodeSet::c0_control: return false;
    case EncodeSet::fragment: return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::special_query: return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '\'';
    case EncodeSet::userinfo:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '?' || c == '`' || c == '{' || c == '}' ||
             c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || (c >= '[' && c <= '^') || c == '|';
  }
  return false;
}

void percent_encode(std::string& out, std::string_view input, EncodeSet set) {
  static constexpr char hex[] = "0123456789ABCDEF";
  for (char ch : input) {
    // Where char is signed, a byte such as 0xC3 would be negative and the shift would index
    // outside hex. Going byte by byte, U+00E9 (0xC3 0xA9) becomes "%C3%A9".
    const auto c = static_cast<unsigned char>(ch);
    if (in_set(c, set)) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0xF];
    } else {
      out += ch;
    }
  }
}

// The URL parser drops every ASCII tab and newline before it starts.
std::string strip_tab_newline(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value)
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  return out;
}

// Carrier for set_pathname, which edits an existing URL; https makes it a special one, and the
// host does not reach the result.
url::Url dummy_url() {
  url::Url dummy;
  dummy.scheme = "https";
  dummy.host = "dummy.invalid";
  return dummy;
}

}  // namespace

base::Result<std::string> canonicalize_protocol(std::string_view value) {
  if (value.empty()) return std::string();
  // The scheme is checked by parsing a whole URL built around it and reading back the normalized
  // scheme, so "HTTPS" gives "https".
  const std::string probe = std::string(value) + "://dummy.invalid/";
  auto parsed = url::parse(probe);
  if (!parsed) return base::fail("\"" + std::string(value) + "\" is not a valid protocol");
  return parsed->scheme;
}

// Tabs and newlines are encoded here, not dropped as in the search and hash: a tab becomes "%09".
base::Result<std::string> canonicalize_username(std::string_view value) {
  std::string out;
  percent_encode(out, value, EncodeSet::userinfo);
  return out;
}

base::Result<std::string> canonicalize_password(std::string_view value) { return canonicalize_username(value); }

base::Result<std::string> canonicalize_hostname(std::string_view value) {
  if (value.empty()) return std::string();
  const std::string input = strip_tab_newline(value);
  // The host state of a special URL: ":" outside brackets is refused with a
  // hostname override; "/", "?", "#" and "\" end the host.
  std::string buffer;
  // Colons inside brackets belong to an IPv6 address: "[::1]" passes the loop whole, "a:80" fails
  // at its colon, and "a.com/x" is cut to "a.com".
  bool inside_brackets = false;
  for (char c : input) {
    if (c == ':' && !inside_brackets) return base::fail("\"" + std::string(value) + "\" is not a valid hostname");
    if (c == '/' || c == '?' || c == '#' || c == '\\') break;
    if (c == '[') inside_brackets = true;
    if (c == ']') inside_brackets = false;
    buffer += c;
  }
  if (buffer.empty()) return base::fail("\"" + std::string(value) + "\" is not a valid hostname");
  auto host = url::parse_host(buffer, false);
  if (!host) return base::fail("\"" + std::string(value) + "\" is not a valid hostname");
  return *host;
}

// Checks characters, not the address's structure, so a fragment such as "[2001:DB8" is accepted
// and lower-cased to "[2001:db8".
base::Result<std::string> canonicalize_ipv6_hostname(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != '[' && c != ']' && c != ':')
      return base::fail("\"" + std::string(value) + "\" is not a valid IPv6 hostname");
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

base::Result<std::string> canonicalize_port(std::string_view value, std::optional<std::string_view> protocol) {
  if (value.empty()) return std::string();
  const std::string input = strip_tab_newline(value);
  // The port state with an override: leading digits count, the rest is
  // ignored; no digit at all is refused.
  unsigned long port = 0;
  std::size_t digits = 0;
  while (digits < input.size() && input[digits] >= '0' && input[digits] <= '9') {
    port = port * 10 + static_cast<unsigned long>(input[digits] - '0');
    // Checked at each digit, so port is at most 65535 before the next multiplication and cannot
    // overflow, however long the input.
    if (port > 65535) return base::fail("\"" + std::string(value) + "\" is not a valid port");
    ++digits;
  }
  if (digits == 0) return base::fail("\"" + std::string(value) + "\" is not a valid port");
  if (protocol) {
    // Compared as numbers: "0443" under "https" becomes empty, and without a protocol it becomes
    // "443".
    const auto default_port = url::default_port(*protocol);
    if (default_port && *default_port == port) return std::string();
  }
  return std::to_string(port);
}

base::Result<std::string> canonicalize_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  // A piece without a leading "/" is parsed behind "/-", which no dot
  // segment rule can touch, and then cut off again.
  const bool leading_slash = value[0] == '/';
  const std::string modified = leading_slash ? std::string(value) : "/-" + std::string(value);
  url::Url dummy = dummy_url();
  url::set_pathname(dummy, modified);
  std::string result = dummy.pathname();
  // Cuts the two added characters: "foo" is set as "/-foo" and comes back as "foo". Dot segments
  // can leave a path shorter than that, where substr(2) could throw, hence the size test.
  if (!leading_slash) result = result.size() >= 2 ? result.substr(2) : std::string();
  return result;
}

base::Result<std::string> canonicalize_opaque_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  const std::string input = strip_tab_newline(value);
  // The opaque path state: "?" and "#" end the path; a space just before
  // them is written "%20" so that it survives serialization.
  std::string out;
  for (std::size_t i = 0; i < input.size(); ++i) {
    const char c = input[i];
    if (c == '?' || c == '#') break;
    if (c == ' ') {
      const bool before_end = i + 1 < input.size() && (input[i + 1] == '?' || input[i + 1] == '#');
      out += before_end ? "%20" : " ";
      continue;
    }
    percent_encode(out, std::string_view(&input[i], 1), EncodeSet::c0_control);
  }
  return out;
}

base::Result<std::string> canonicalize_search(std::string_view value) {
  if (value.empty()) return std::string();
  std::string out;
  // Stripping comes first, or a tab would be encoded as "%09" instead of vanishing.
  percent_encode(out, strip_tab_newline(value), EncodeSet::special_query);
  return out;
}

base::Result<std::string> canonicalize_hash(std::string_view value) {
  if (value.empty()) return std::string();
  std::string out;
  percent_encode(out, strip_tab_newline(value), EncodeSet::fragment);
  return out;
}

}  // namespace urlpattern::detail
