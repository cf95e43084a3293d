// The application's identity: product name, version, authors, description.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "framework/context.hpp"

namespace vorel::config {

using AppIdentity = fw::Identity;

// A semantic version: "MAJOR.MINOR.PATCH", then "-" pre-release and "+" build.
struct Version {
  unsigned major = 0, minor = 0, patch = 0;
  std::string pre_release;
  std::string build;
};

// nullopt when the text is not a semantic version.
std::optional<Version> parse_version(std::string_view text);

// This build's identity; ends the process when the build's version text does
// not parse (a broken build).
AppIdentity app_identity();

}  // namespace vorel::config
