// libFuzzer target for the URL parser: no input may crash it, and whatever it
// accepts must serialize to a form that parses back to itself.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "url/url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  if (auto u = url::parse(input)) {
    const auto href = u->href();
    const auto again = url::parse(href);
    if (!again || again->href() != href) __builtin_trap();
    (void)u->origin();
  }

  static const auto base = url::parse("https://app.vorel.localhost/a/b?c#d");
  if (auto u = url::parse(input, &*base)) {
    // Every setter over the input; none may leave a URL that fails to reparse.
    url::set_host(*u, input);
    url::set_pathname(*u, input);
    url::set_search(*u, input);
    url::set_hash(*u, input);
    url::set_port(*u, input);
    url::set_username(*u, input);
    url::set_protocol(*u, input);
    if (!url::parse(u->href())) __builtin_trap();
  }

  (void)url::parse_host(input, false);
  (void)url::parse_host(input, true);
  return 0;
}
