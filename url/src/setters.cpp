// The URL API's setters: each runs the basic URL parser with a state override.
#include <string>

#include "parser.hpp"
#include "url/percent_encode.hpp"
#include "url/url.hpp"

namespace url {
namespace {

using detail::State;

// Credentials and a port are written after "//" as part of the authority, so they need a non-empty
// host; file URLs are refused even when they have one.
bool cannot_have_credentials_or_port(const Url& u) { return !u.host || u.host->empty() || u.scheme == "file"; }

// Drops the parser's result, so a caller can tell a rejected value only by looking at u.
void run(Url& u, std::string_view value, State state) { detail::basic_parse(value, nullptr, u, state); }

}  // namespace

void set_href(Url& u, std::string_view value) {
  // Parses into a separate Url first, so a failed parse leaves u untouched.
  if (auto parsed = parse(value)) u = std::move(*parsed);
}

void set_protocol(Url& u, std::string_view value) {
  std::string input(value);
  // The scheme states look for a ':' to end the scheme, so "https" works without one.
  input.push_back(':');
  run(u, input, State::SchemeStart);
}

void set_username(Url& u, std::string_view value) {
  if (cannot_have_credentials_or_port(u)) return;
  u.username = percent_encode(value, EncodeSet::Userinfo);
}

void set_password(Url& u, std::string_view value) {
  if (cannot_have_credentials_or_port(u)) return;
  u.password = percent_encode(value, EncodeSet::Userinfo);
}

void set_host(Url& u, std::string_view value) {
  if (u.has_opaque_path) return;
  run(u, value, State::Host);
}

void set_hostname(Url& u, std::string_view value) {
  if (u.has_opaque_path) return;
  run(u, value, State::Hostname);
}

void set_port(Url& u, std::string_view value) {
  if (cannot_have_credentials_or_port(u)) return;
  // An empty value removes the port, which is handled here rather than left to the parser.
  if (value.empty()) {
    u.port.reset();
    return;
  }
  run(u, value, State::Port);
}

void set_pathname(Url& u, std::string_view value) {
  if (u.has_opaque_path) return;
  // The parser appends segments to the path, so the old ones must go first.
  u.path.clear();
  run(u, value, State::PathStart);
}

void set_search(Url& u, std::string_view value) {
  if (value.empty()) {
    u.query.reset();
    return;
  }
  if (value.front() == '?') value.remove_prefix(1);
  // Present but empty differs from absent: setting "?" leaves an empty query, and href still ends
  // in "?", while setting "" removes it.
  u.query = "";
  run(u, value, State::Query);
}

void set_hash(Url& u, std::string_view value) {
  if (value.empty()) {
    u.fragment.reset();
    return;
  }
  if (value.front() == '#') value.remove_prefix(1);
  u.fragment = "";
  run(u, value, State::Fragment);
}

}  // namespace url
