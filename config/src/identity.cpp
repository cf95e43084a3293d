#include "config/identity.hpp"

#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "vorel/settings.hpp"

namespace vorel::config {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One numeric part; a leading zero is allowed only for "0" itself.
std::optional<unsigned> take_number(std::string_view& text) {
  std::size_t n = 0;
  while (n < text.size() && is_digit(text[n])) ++n;
  if (n == 0 || (n > 1 && text[0] == '0')) return std::nullopt;
  unsigned value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + n, value);
  if (error != std::errc() || end != text.data() + n) return std::nullopt;
  text.remove_prefix(n);
  return value;
}

// Dot-separated identifiers of [0-9A-Za-z-], none empty.
bool valid_identifiers(std::string_view text) {
  if (text.empty()) return false;
  bool empty_part = true;
  for (char c : text) {
    if (c == '.') {
      if (empty_part) return false;
      empty_part = true;
    } else if (is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-') {
      empty_part = false;
    } else {
      return false;
    }
  }
  return !empty_part;
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
  Version v;
  unsigned* parts[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (text.empty() || text.front() != '.') return std::nullopt;
      text.remove_prefix(1);
    }
    auto number = take_number(text);
    if (!number) return std::nullopt;
    *parts[i] = *number;
  }
  std::string_view pre, build;
  if (!text.empty() && text.front() == '-') {
    text.remove_prefix(1);
    auto plus = text.find('+');
    pre = text.substr(0, plus);
    text = plus == std::string_view::npos ? std::string_view{} : text.substr(plus);
    if (!valid_identifiers(pre)) return std::nullopt;
    // Numeric pre-release identifiers carry no leading zeros.
    for (std::size_t at = 0; at <= pre.size();) {
      auto dot = pre.find('.', at);
      auto id = pre.substr(at, dot == std::string_view::npos ? std::string_view::npos : dot - at);
      bool numeric = id.find_first_not_of("0123456789") == std::string_view::npos;
      if (numeric && id.size() > 1 && id.front() == '0') return std::nullopt;
      if (dot == std::string_view::npos) break;
      at = dot + 1;
    }
  }
  if (!text.empty() && text.front() == '+') {
    build = text.substr(1);
    text = {};
    if (!valid_identifiers(build)) return std::nullopt;
  }
  if (!text.empty()) return std::nullopt;
  v.pre_release = std::string(pre);
  v.build = std::string(build);
  return v;
}

AppIdentity app_identity() {
  using namespace vorel::settings;
  AppIdentity id;
  id.name = "Vorel-" + std::string(panel_id);
  id.version = std::string(version);
  auto parsed = parse_version(version);
  if (!parsed) {
    std::fprintf(stderr, "error while running vorel desktop shell: bad version `%s`\n", id.version.c_str());
    std::abort();
  }
  id.major = parsed->major;
  id.minor = parsed->minor;
  id.patch = parsed->patch;
  id.authors = "Vorel";
  id.description = "Vorel desktop standalone \u2014 " + std::string(panel_id);
  id.package_name = "vorel_";
  for (char c : panel_id) id.package_name += c == '-' ? '_' : c;
  id.identifier = std::string(app_id);
  return id;
}

}  // namespace vorel::config
