// URLPattern tests: a dictionary of the conformance table as URLPatternInit.
#pragma once
#include <nlohmann/json.hpp>

#include "urlpattern/urlpattern.hpp"

namespace wpt {

// Copies the keys present in a JSON dictionary into the matching URLPatternInit members and leaves
// the others unset, so a missing key stays distinct from an empty string. A present value must be
// a string, since get throws on other types.
inline urlpattern::URLPatternInit init_of(const nlohmann::json& j) {
  urlpattern::URLPatternInit init;
  auto take = [&](const char* key, std::optional<std::string>& into) {
    if (j.contains(key)) into = j[key].get<std::string>();
  };
  take("protocol", init.protocol);
  take("username", init.username);
  take("password", init.password);
  take("hostname", init.hostname);
  take("port", init.port);
  take("pathname", init.pathname);
  take("search", init.search);
  take("hash", init.hash);
  take("baseURL", init.base_url);
  return init;
}

}  // namespace wpt
