// Everything the framework is given about the application, built once at
// start-up from constants (see config/).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/access.hpp"

namespace fw {

struct Identity {
  std::string name;     // product name
  std::string version;  // "1.0.0"
  unsigned major = 0, minor = 0, patch = 0;
  std::string authors;
  std::string description;
  std::string package_name;
  std::string identifier;  // application identifier
};

struct Icon {
  const std::uint8_t* rgba = nullptr;  // width * height * 4 bytes, rows top to bottom
  int width = 0, height = 0;
};

struct Asset {
  std::string bytes;
  std::string mime_type;
};

struct AppContext {
  Identity identity;
  Icon icon;
  // The own page protocol's lookup: a request path to the page's bytes.
  std::function<std::optional<Asset>(std::string_view path)> assets;
  std::shared_ptr<const AccessTable> access;
  bool expose_global_object = true;  // the bridge's global script in every page
  bool use_gtk_application_id = false;
  bool freeze_prototype = false;
  // Test builds: a PEM certificate trusted for the given hosts.
  std::string trusted_cert_path;
  std::vector<std::string> trusted_cert_hosts;
};

}  // namespace fw
