#include "config/access_table.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "config/command_catalogue.hpp"
#include "vorel/settings.hpp"

namespace vorel::config {

namespace {

using namespace std::string_view_literals;

constexpr std::array kWindowLabels = {"main"sv, "vorel-battle-*"sv, "private-*"sv};

fw::Permission allow_permission(std::string_view command) {
  return {permission_id("allow-", command), {std::string(command)}, {}};
}
fw::Permission deny_permission(std::string_view command) {
  return {permission_id("deny-", command), {}, {std::string(command)}};
}

void add_both(fw::PermissionManifest& manifest, std::string_view command) {
  for (auto p : {allow_permission(command), deny_permission(command)}) {
    std::string id = p.identifier;
    manifest.permissions.emplace(std::move(id), std::move(p));
  }
}

std::map<std::string, fw::PermissionManifest> build_catalogue() {
  std::map<std::string, fw::PermissionManifest> catalogue;

  fw::PermissionManifest& app = catalogue[std::string(kAppManifest)];
  for (auto command : app_commands()) add_both(app, command);

  fw::PermissionSet core_default{"default", "", {}};
  for (const auto& plugin : core_plugins()) {
    std::string key = std::string(kCoreManifest) + ":" + std::string(plugin.name);
    core_default.permissions.push_back(key + ":default");
    fw::PermissionManifest& manifest = catalogue[key];
    fw::PermissionSet set{"default", "", {}};
    for (auto command : plugin.defaults) {
      set.permissions.push_back(permission_id("allow-", command));
      add_both(manifest, command);
    }
    for (auto command : plugin.others) add_both(manifest, command);
    manifest.default_set = std::move(set);
  }
  catalogue[std::string(kCoreManifest)].default_set = std::move(core_default);
  return catalogue;
}

[[noreturn]] void broken_build(const std::string& why) {
  std::fprintf(stderr, "error while running vorel desktop shell: %s\n", why.c_str());
  std::abort();
}

}  // namespace

AccessHosts build_hosts() {
  return {std::string(vorel::settings::app_host), std::string(vorel::settings::second_host),
          std::string(vorel::settings::domain)};
}

std::array<std::string, 3> remote_pattern_sources(const AccessHosts& hosts) {
  return {"https://" + hosts.app_host, "https://" + hosts.second_host, "https://*." + hosts.domain};
}

base::Result<fw::GrantOrigin> remote_origin(std::string_view source) {
  auto pattern = urlpattern::URLPattern::create(source);
  if (!pattern) return base::fail("the access pattern `" + std::string(source) + "` does not compile");
  const std::string& path = pattern->pathname();
  bool widened = true;
  if (path.empty() || path == "/") widened = pattern->set_component("pathname", "*");
  if (widened && pattern->search().empty()) widened = pattern->set_component("search", "*");
  if (widened && pattern->hash().empty()) widened = pattern->set_component("hash", "*");
  if (!widened) return base::fail("the access pattern `" + std::string(source) + "` cannot be widened");
  fw::GrantOrigin origin;
  origin.pattern = std::move(*pattern);
  origin.source = std::string(source);
  return origin;
}

std::span<const std::string_view> granted_window_labels() { return kWindowLabels; }

std::string permission_id(std::string_view prefix, std::string_view command) {
  std::string id(prefix);
  for (char c : command) id += c == '_' ? '-' : c;
  return id;
}

std::string core_key(std::string_view plugin, std::string_view command) {
  std::string key = "plugin:";
  key += plugin;
  key += '|';
  key += command;
  return key;
}

std::shared_ptr<const fw::AccessTable> build_access_table(const AccessHosts& hosts) {
  auto table = std::make_shared<fw::AccessTable>();
  table->catalog = build_catalogue();
  table->has_app_manifest = true;

  // One capability: the same four grants for every granted key, local first.
  std::vector<fw::CommandGrant> grants;
  std::vector<std::string> labels(kWindowLabels.begin(), kWindowLabels.end());
  fw::CommandGrant local;
  local.origin.local = true;
  local.window_labels = labels;
  grants.push_back(std::move(local));
  for (const auto& source : remote_pattern_sources(hosts)) {
    auto origin = remote_origin(source);
    if (!origin) broken_build(origin.error());
    fw::CommandGrant grant;
    grant.origin = std::move(*origin);
    grant.window_labels = labels;
    grants.push_back(std::move(grant));
  }

  std::vector<std::string> keys;
  for (auto command : app_commands()) keys.emplace_back(command);
  for (const auto& plugin : core_plugins()) {
    for (auto command : plugin.defaults) keys.push_back(core_key(plugin.name, command));
  }
  std::sort(keys.begin(), keys.end());
  for (auto& key : keys) table->allowed.emplace(std::move(key), grants);
  return table;
}

}  // namespace vorel::config
