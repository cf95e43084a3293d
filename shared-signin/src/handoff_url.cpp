/*
 * Percent-encodes query values, cuts an address down to its path, and joins ticket and path into a
 * session address. session_handoff_url encodes next_path just as it gets it, so a caller with a
 * full address must run normalize_next_path first.
 */
#include "shared-signin/handoff_url.hpp"

#include "text/text.hpp"

namespace shared_signin {

std::string percent_encode_component(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                c == '_' || c == '~';
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0xf];
    }
  }
  return out;
}

std::string normalize_next_path(std::string_view address) {
  std::string_view rest = text::trim(address);
  if (auto scheme_end = rest.find("://"); scheme_end != std::string_view::npos) rest.remove_prefix(scheme_end + 3);
  std::string result;
  auto start = rest.find_first_of("/?#");
  if (start == std::string_view::npos) {
    result = "/";
  } else if (rest[start] == '/') {
    result = rest.substr(start);
  } else {
    // With no path before the query or fragment a slash is put in front: host?x=1 becomes /?x=1.
    result = "/";
    result += rest.substr(start);
  }
  // Browsers take a leading double slash as the start of a host name, so only one is kept: ///a
  // gives /a.
  std::size_t extra = 0;
  while (result.size() - extra >= 2 && result[extra] == '/' && result[extra + 1] == '/') ++extra;
  result.erase(0, extra);
  if (result.empty()) result = "/";
  return result;
}

std::string session_handoff_url(std::string_view ticket, std::string_view next_path, std::string_view origin) {
  std::string out(origin);
  out += "/api/sso/session?ticket=";
  out += percent_encode_component(ticket);
  out += "&next=";
  out += percent_encode_component(next_path);
  return out;
}

}  // namespace shared_signin
