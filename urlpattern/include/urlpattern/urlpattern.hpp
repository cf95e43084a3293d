// WHATWG URLPattern: constructor-string parser, pattern parser, component
// canonicalization through the URL parser, and matching.
#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "url/url.hpp"

namespace urlpattern {

// The dictionary form of a pattern or an input (absent members are nullopt).
struct URLPatternInit {
  std::optional<std::string> protocol, username, password, hostname, port, pathname, search, hash, base_url;
};

struct URLPatternOptions {
  bool ignore_case = false;
};

struct ComponentResult {
  std::string input;
  std::map<std::string, std::optional<std::string>> groups;  // nullopt: undefined
};

struct URLPatternResult {
  ComponentResult protocol, username, password, hostname, port, pathname, search, hash;
};

// Compiled once; apart from set_component a pattern never changes, so its
// const members may run on any thread, also at the same time.
class URLPattern {
 public:
  // Constructor string form, optionally with a base URL.
  static std::optional<URLPattern> create(std::string_view pattern, std::optional<std::string_view> base = std::nullopt,
                                          URLPatternOptions options = {});
  static std::optional<URLPattern> create(const URLPatternInit& init, URLPatternOptions options = {});

  URLPattern(URLPattern&&) noexcept;
  URLPattern& operator=(URLPattern&&) noexcept;
  URLPattern(const URLPattern&);
  URLPattern& operator=(const URLPattern&);
  ~URLPattern();

  // Component pattern strings, as the standard's getters give them.
  const std::string& protocol() const;
  const std::string& username() const;
  const std::string& password() const;
  const std::string& hostname() const;
  const std::string& port() const;
  const std::string& pathname() const;
  const std::string& search() const;
  const std::string& hash() const;
  bool has_regexp_groups() const;

  // Replaces one component with a new pattern string (used to widen the
  // access tables' remote patterns); false when it does not compile.
  bool set_component(std::string_view component, std::string_view pattern);

  // test()/exec() with a URL string (and optional base) or a dictionary.
  bool test(std::string_view input, std::optional<std::string_view> base = std::nullopt) const;
  bool test(const URLPatternInit& input) const;
  std::optional<URLPatternResult> exec(std::string_view input,
                                       std::optional<std::string_view> base = std::nullopt) const;
  std::optional<URLPatternResult> exec(const URLPatternInit& input) const;
  // Match an already parsed URL (the access test's path).
  bool test(const url::Url& input) const;

 private:
  struct Impl;
  explicit URLPattern(std::unique_ptr<Impl>);
  std::unique_ptr<Impl> impl_;
};

}  // namespace urlpattern
