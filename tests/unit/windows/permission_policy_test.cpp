#include "src/main/permission_policy.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using vorel::PermissionKind;

TEST(PermissionPolicy, GrantsMediaAndPositionOnlyOnTheStartHost) {
  struct Case {
    std::optional<std::string> captured;
    PermissionKind kind;
    std::optional<std::string> page;
    bool allowed;
  };
  const std::optional<std::string> host = "app.vorel.localhost";
  const Case cases[] = {
      {host, PermissionKind::UserMedia, "https://app.vorel.localhost/app/x?y", true},
      {host, PermissionKind::Geolocation, "https://app.vorel.localhost/", true},
      {host, PermissionKind::UserMedia, "http://app.vorel.localhost:8080/other", true},  // only the host counts
      {host, PermissionKind::Geolocation, "HTTPS://APP.vorel.localhost/", true},         // as the parser writes it
      {host, PermissionKind::Other, "https://app.vorel.localhost/", false},              // notifications and the like
      {host, PermissionKind::UserMedia, "https://sub.app.vorel.localhost/", false},
      {host, PermissionKind::UserMedia, "https://vorel.localhost/", false},
      {host, PermissionKind::Geolocation, "https://evil.example/", false},
      {host, PermissionKind::UserMedia, "about:blank", false},
      {host, PermissionKind::UserMedia, "not an address", false},
      {host, PermissionKind::UserMedia, std::nullopt, false},
      {std::nullopt, PermissionKind::UserMedia, "https://app.vorel.localhost/", false},
      {std::string(""), PermissionKind::UserMedia, "https://app.vorel.localhost/", false},
  };
  for (const auto& c : cases) {
    std::optional<std::string_view> page;
    if (c.page) page = *c.page;
    EXPECT_EQ(vorel::allow_permission(c.captured, c.kind, page), c.allowed) << c.page.value_or("(none)");
  }
}

}  // namespace
