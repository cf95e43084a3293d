/*
 * Turns a parsed Url record back into text and offers the entry points that create one. The
 * getters build their strings from the stored fields on each call, and href reuses pathname so
 * that opaque and segmented paths are written in one place. Both parse overloads end in the basic
 * parser run without a state override, and yield an empty optional on failure.
 */
#include "url/url.hpp"

#include "parser.hpp"

namespace url {

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

// "file" is special yet has no default port, so it falls through to nullopt like an unknown
// scheme.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool Url::is_special() const { return is_special_scheme(scheme); }

std::string Url::href(bool exclude_fragment) const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (has_credentials()) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out += "@";
    }
    out += *host;
    // The number is written whenever port is set; no default is compared here.
    if (port) out += ":" + std::to_string(*port);
  } else if (!has_opaque_path && path.size() > 1 && path[0].empty()) {
    // Keeps "//" at the start of the path from reading as an authority.
    out += "/.";
  }
  out += pathname();
  if (query) out += "?" + *query;
  if (!exclude_fragment && fragment) out += "#" + *fragment;
  return out;
}

std::string Url::origin() const {
  if (scheme == "blob") {
    auto inner = parse(pathname());
    // Only http and https are accepted inside a blob URL, so the recursion goes one level deep at
    // most.
    if (inner && (inner->scheme == "http" || inner->scheme == "https")) return inner->origin();
    return "null";
  }
  // Not is_special: a file URL is special, but its origin is "null".
  if (scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp") {
    std::string out = scheme + "://" + host.value_or("");
    if (port) out += ":" + std::to_string(*port);
    return out;
  }
  return "null";
}

std::string Url::protocol() const { return scheme + ":"; }

std::string Url::host_port() const {
  if (!host) return "";
  if (!port) return *host;
  return *host + ":" + std::to_string(*port);
}

std::string Url::hostname() const { return host.value_or(""); }

std::string Url::port_string() const { return port ? std::to_string(*port) : ""; }

std::string Url::pathname() const {
  if (has_opaque_path) return opaque_path;
  std::string out;
  for (const auto& segment : path) {
    out.push_back('/');
    out += segment;
  }
  return out;
}

// An empty query gives "" here, although href still writes its "?". hash treats an empty fragment
// the same way.
std::string Url::search() const { return query && !query->empty() ? "?" + *query : ""; }

std::string Url::hash() const { return fragment && !fragment->empty() ? "#" + *fragment : ""; }

std::optional<Url> parse(std::string_view input, const Url* base) {
  // Parsed in place: no move of the whole Url on the way out.
  std::optional<Url> url(std::in_place);
  if (!detail::basic_parse(input, base, *url, detail::State::None)) url.reset();
  return url;
}

std::optional<Url> parse(std::string_view input, std::string_view base) {
  // The base is parsed without a base of its own, so it must be absolute. It stays alive in this
  // frame while the second parse reads it through the pointer.
  auto parsed_base = parse(base);
  if (!parsed_base) return std::nullopt;
  return parse(input, &*parsed_base);
}

}  // namespace url
