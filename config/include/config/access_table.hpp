// The access tables: which command keys the windows may call from which page
// origins. Built once with the application context, read only afterwards.
#pragma once
#include <array>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "framework/access.hpp"

namespace vorel::config {

// The platform's host names the remote grants are made from.
struct AccessHosts {
  std::string app_host;
  std::string second_host;
  std::string domain;
};

// This build's hosts (vorel/settings.hpp).
AccessHosts build_hosts();

// The remote grants' pattern texts, in grant order: the app host, the second
// product host, every subdomain of the domain.
std::array<std::string, 3> remote_pattern_sources(const AccessHosts& hosts);

// Compiles one remote origin: the pattern text, then every path, query and
// fragment of that origin admitted.
base::Result<fw::GrantOrigin> remote_origin(std::string_view source);

// The window-label globs of every grant, in order.
std::span<const std::string_view> granted_window_labels();

// "allow-" or "deny-" and the command name with "_" written "-".
std::string permission_id(std::string_view prefix, std::string_view command);
// "plugin:<plugin>|<command>"
std::string core_key(std::string_view plugin, std::string_view command);

// The whole table. Ends the process when a host setting gives a pattern that
// does not compile (a broken build, never an input).
std::shared_ptr<const fw::AccessTable> build_access_table(const AccessHosts& hosts = build_hosts());

}  // namespace vorel::config
