/*
 * Builds URL patterns from eight separately compiled component patterns and matches URLs against
 * them. Creation from a string first becomes an init structure, which is normalised, filled with
 * wildcards and compiled one component at a time. Matching brings a string or an init structure to
 * eight strings in the same component order, while a parsed URL is tested directly from its own
 * fields. A match needs all eight components to accept, and input that cannot be processed is
 * reported just like one that does not match.
 */
#include "urlpattern/urlpattern.hpp"

#include <array>
#include <charconv>

#include "code_points.hpp"
#include "init.hpp"
#include "urlpattern/component.hpp"

namespace urlpattern {
namespace {

using detail::Component;

// The values index the names, Values, the field list in create() and the result slots in exec(),
// so a new or moved entry must change in all of them. kProtocol must stay before kPathname,
// because create() compiles in this order. kCount is the array size, not a component.
enum Index { kProtocol, kUsername, kPassword, kHostname, kPort, kPathname, kSearch, kHash, kCount };

using Values = std::array<std::string, kCount>;

const std::array<std::string_view, kCount>& component_names() {
  static constexpr std::array<std::string_view, kCount> kNames = {"protocol", "username", "password", "hostname",
                                                                  "port",     "pathname", "search",   "hash"};
  return kNames;
}

// Needs an exact, case-sensitive name; anything else gives nullopt.
std::optional<Index> component_index(std::string_view name) {
  for (std::size_t i = 0; i < kCount; ++i)
    if (component_names()[i] == name) return static_cast<Index>(i);
  return std::nullopt;
}

// An absent host, port, query or fragment becomes an empty string, so from here on it looks the
// same as an empty one.
Values values_of(const url::Url& u) {
  return {u.scheme,
          u.username,
          u.password,
          u.host.value_or(""),
          u.port ? std::to_string(*u.port) : std::string(),
          u.pathname(),
          u.query.value_or(""),
          u.fragment.value_or("")};
}

// All eight fields are dereferenced unchecked, so process_init must set each of them whenever it
// succeeds for InitType::url.
std::optional<Values> values_of(const URLPatternInit& input) {
  auto processed = detail::process_init(input, detail::InitType::url);
  if (!processed) return std::nullopt;
  return Values{*processed->protocol, *processed->username, *processed->password, *processed->hostname,
                *processed->port,     *processed->pathname, *processed->search,   *processed->hash};
}

// A base that does not parse fails the whole call, even when the input is an absolute URL that
// could stand alone.
std::optional<Values> values_of(std::string_view input, std::optional<std::string_view> base) {
  std::optional<url::Url> parsed;
  if (base) {
    auto base_url = url::parse(*base);
    if (!base_url) return std::nullopt;
    parsed = url::parse(input, &*base_url);
  } else {
    parsed = url::parse(input);
  }
  if (!parsed) return std::nullopt;
  return values_of(*parsed);
}

}  // namespace

struct URLPattern::Impl {
  std::array<Component, kCount> components;
  bool ignore_case = false;

  // Returns the component instead of storing it, so a failed compile leaves the current one in
  // place. For the pathname it reads components[kProtocol], which must already be compiled.
  base::Result<Component> compile(Index index, std::string_view pattern) const {
    if (index == kCount) return base::fail("no such component");
    const bool special = index == kPathname && components[kProtocol].matches_special_scheme();
    return detail::compile_named(component_names()[index], pattern, special, ignore_case);
  }

  bool test(const Values& values) const {
    for (std::size_t i = 0; i < kCount; ++i)
      if (!components[i].test(values[i])) return false;
    return true;
  }

  // The parsed URL's components tested where they stand, cheapest first;
  // the pathname is joined only when its pattern needs the whole text.
  bool test(const url::Url& u) const {
    if (!components[kProtocol].test(u.scheme)) return false;
    if (!components[kHostname].test(u.host ? std::string_view(*u.host) : std::string_view())) return false;
    // Declared outside the block because the port view points into it until the test below. A port
    // has at most five digits (65535), so eight bytes suffice. No terminator is written, so the
    // length comes from the end pointer: 8080 gives 4.
    char port_digits[8];
    std::string_view port;
    if (u.port) {
      const auto written = std::to_chars(port_digits, port_digits + sizeof port_digits, *u.port);
      port = std::string_view(port_digits, static_cast<std::size_t>(written.ptr - port_digits));
    }
    if (!components[kPort].test(port)) return false;
    if (!components[kUsername].test(u.username) || !components[kPassword].test(u.password)) return false;
    if (!components[kSearch].test(u.query ? std::string_view(*u.query) : std::string_view())) return false;
    if (!components[kHash].test(u.fragment ? std::string_view(*u.fragment) : std::string_view())) return false;
    const Component& path = components[kPathname];
    // An opaque path is one string rather than a list of segments, so it must be handled before
    // the loop over u.path.
    if (u.has_opaque_path) return path.test(u.opaque_path);
    if (path.is_any()) {
      // "/" + segment + "/" + ...: the slashes neither end a line nor
      // break a UTF-8 sequence, so the segments may be tested one by one.
      for (const auto& segment : u.path)
        if (!path.test(segment)) return false;
      return true;
    }
    return path.test(u.pathname());
  }

  // All or nothing: the first component that does not match discards the results gathered so far.
  std::optional<URLPatternResult> exec(const Values& values) const {
    URLPatternResult result;
    std::array<ComponentResult*, kCount> slots = {&result.protocol, &result.username, &result.password,
                                                  &result.hostname, &result.port,     &result.pathname,
                                                  &result.search,   &result.hash};
    for (std::size_t i = 0; i < kCount; ++i) {
      auto r = components[i].exec(values[i]);
      if (!r) return std::nullopt;
      *slots[i] = std::move(*r);
    }
    return result;
  }
};

URLPattern::URLPattern(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// A moved-from pattern has a null impl_, so it may only be assigned to or destroyed; the other
// members dereference the pointer.
URLPattern::URLPattern(URLPattern&&) noexcept = default;
URLPattern& URLPattern::operator=(URLPattern&&) noexcept = default;
// Each copy owns its own Impl, so set_component on one does not replace a component of the other.
URLPattern::URLPattern(const URLPattern& other) : impl_(std::make_unique<Impl>(*other.impl_)) {}
URLPattern& URLPattern::operator=(const URLPattern& other) {
  // The new Impl is complete before the old one is released, so an exception while copying leaves
  // this pattern unchanged.
  if (this != &other) impl_ = std::make_unique<Impl>(*other.impl_);
  return *this;
}
// Defined here, where Impl is a complete type, as unique_ptr needs in order to delete it.
URLPattern::~URLPattern() = default;

std::optional<URLPattern> URLPattern::create(std::string_view pattern, std::optional<std::string_view> base,
                                             URLPatternOptions options) {
  auto init = detail::parse_constructor_string(pattern);
  if (!init) return std::nullopt;
  // A relative pattern string needs a base URL to stand on.
  if (!base && !init->protocol) return std::nullopt;
  // The base is only carried along in init; the other overload passes it to process_init.
  if (base) init->base_url = std::string(*base);
  return create(*init, options);
}

std::optional<URLPattern> URLPattern::create(const URLPatternInit& init, URLPatternOptions options) {
  auto processed = detail::process_init(init, detail::InitType::pattern);
  if (!processed) return std::nullopt;
  std::array<std::optional<std::string>*, kCount> fields = {
      &processed->protocol, &processed->username, &processed->password, &processed->hostname,
      &processed->port,     &processed->pathname, &processed->search,   &processed->hash};
  // Only unset fields become wildcards; a field set to an empty string stays empty. This must come
  // first, as the code below dereferences every field.
  for (auto* field : fields)
    if (!*field) *field = "*";
  // URL parsing drops a scheme's default port, so protocol "https" with port "443" is stored with
  // an empty port, which is what a parsed URL will present. The check uses the literal pattern
  // text, so a protocol such as "http{s}?" keeps its port.
  if (url::is_special_scheme(*processed->protocol)) {
    const auto default_port = url::default_port(*processed->protocol);
    if (default_port && *processed->port == std::to_string(*default_port)) processed->port = "";
  }
  auto impl = std::make_unique<Impl>();
  // Set before the loop because compile() reads it.
  impl->ignore_case = options.ignore_case;
  // In order: the pathname's compile depends on the protocol component.
  for (std::size_t i = 0; i < kCount; ++i) {
    auto component = impl->compile(static_cast<Index>(i), **fields[i]);
    if (!component) return std::nullopt;
    impl->components[i] = std::move(*component);
  }
  return URLPattern(std::move(impl));
}

// This and the seven accessors below return references into impl_, so do not hold one across
// set_component, assignment or the pattern's destruction.
const std::string& URLPattern::protocol() const { return impl_->components[kProtocol].pattern_string(); }
const std::string& URLPattern::username() const { return impl_->components[kUsername].pattern_string(); }
const std::string& URLPattern::password() const { return impl_->components[kPassword].pattern_string(); }
const std::string& URLPattern::hostname() const { return impl_->components[kHostname].pattern_string(); }
const std::string& URLPattern::port() const { return impl_->components[kPort].pattern_string(); }
const std::string& URLPattern::pathname() const { return impl_->components[kPathname].pattern_string(); }
const std::string& URLPattern::search() const { return impl_->components[kSearch].pattern_string(); }
const std::string& URLPattern::hash() const { return impl_->components[kHash].pattern_string(); }

bool URLPattern::has_regexp_groups() const {
  for (const auto& c : impl_->components)
    if (c.has_regexp_groups()) return true;
  return false;
}

// The slot is replaced only after a successful compile, so false means the pattern is unchanged. A
// pathname is compiled against the protocol held at that moment, so when changing both, set the
// protocol first.
bool URLPattern::set_component(std::string_view component, std::string_view pattern) {
  const auto index = component_index(component);
  if (!index) return false;
  auto compiled = impl_->compile(*index, pattern);
  if (!compiled) return false;
  impl_->components[*index] = std::move(*compiled);
  return true;
}

// False covers both an input or base that does not parse and a URL that does not match.
bool URLPattern::test(std::string_view input, std::optional<std::string_view> base) const {
  const auto values = values_of(input, base);
  return values && impl_->test(*values);
}

bool URLPattern::test(const URLPatternInit& input) const {
  const auto values = values_of(input);
  return values && impl_->test(*values);
}

// Skips building Values, which saves copying the parts of an already parsed URL.
bool URLPattern::test(const url::Url& input) const { return impl_->test(input); }

std::optional<URLPatternResult> URLPattern::exec(std::string_view input, std::optional<std::string_view> base) const {
  const auto values = values_of(input, base);
  if (!values) return std::nullopt;
  return impl_->exec(*values);
}

std::optional<URLPatternResult> URLPattern::exec(const URLPatternInit& input) const {
  const auto values = values_of(input);
  if (!values) return std::nullopt;
  return impl_->exec(*values);
}

}  // namespace urlpattern
