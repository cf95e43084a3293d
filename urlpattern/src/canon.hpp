// Canonicalization of one URL component the way the URL parser writes it,
// for the fixed text of patterns and for dictionary inputs. Each mirrors the
// parser's state for that component with a state override; failure is a
// piece the parser refuses. Pure; any thread.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace urlpattern::detail {

base::Result<std::string> canonicalize_protocol(std::string_view value);
base::Result<std::string> canonicalize_username(std::string_view value);
base::Result<std::string> canonicalize_password(std::string_view value);
base::Result<std::string> canonicalize_hostname(std::string_view value);
base::Result<std::string> canonicalize_ipv6_hostname(std::string_view value);
// With a protocol, that scheme's default port becomes the empty string.
base::Result<std::string> canonicalize_port(std::string_view value,
                                            std::optional<std::string_view> protocol = std::nullopt);
base::Result<std::string> canonicalize_pathname(std::string_view value);
base::Result<std::string> canonicalize_opaque_pathname(std::string_view value);
base::Result<std::string> canonicalize_search(std::string_view value);
base::Result<std::string> canonicalize_hash(std::string_view value);

}  // namespace urlpattern::detail
