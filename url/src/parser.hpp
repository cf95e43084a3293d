// The basic URL parser's state machine, with the state override that the
// URL API's setters use.
#pragma once
#include <string_view>

#include "url/url.hpp"

namespace url::detail {

enum class State {
  None,  // no override
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Hostname,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

// Runs the parser over `url` (a fresh Url without an override). False is
// failure; with an override, `url` keeps whatever was set before the
// failure, as the Standard's setters do.
bool basic_parse(std::string_view input, const Url* base, Url& url, State state_override);

}  // namespace url::detail
