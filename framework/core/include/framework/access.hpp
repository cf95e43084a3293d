// Access tables and the access test: which command keys a window may call
// from which page origin. GTK-free; the tables themselves are built by config/.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "urlpattern/urlpattern.hpp"

namespace fw {

struct GrantOrigin {
  bool local = false;                             // the application's own pages
  std::optional<urlpattern::URLPattern> pattern;  // remote grants
  std::string source;                             // the pattern's source text
};

struct CommandGrant {
  GrantOrigin origin;
  std::vector<std::string> window_labels;   // globs
  std::vector<std::string> webview_labels;  // globs
};

struct Permission {
  std::string identifier;
  std::vector<std::string> commands_allowed;
  std::vector<std::string> commands_denied;
};

struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;
};

struct PermissionManifest {
  std::optional<PermissionSet> default_set;
  std::map<std::string, Permission> permissions;
  std::map<std::string, PermissionSet> sets;
};

struct AccessTable {
  std::map<std::string, PermissionManifest> catalog;  // never read by the test
  std::map<std::string, std::vector<CommandGrant>, std::less<>> allowed;
  std::map<std::string, std::vector<CommandGrant>, std::less<>> denied;
  bool has_app_manifest = true;
};

// The calling page as the access test sees it.
struct Caller {
  std::string_view window_label;
  std::string_view webview_label;
  std::string_view page_url;  // the top page's whole address
  bool local = false;         // an own-protocol page (see is_local_page)
};

// Whether an address is one of the application's own pages: the own
// protocol's scheme and host.
bool is_local_page(std::string_view address, std::string_view own_scheme, std::string_view own_host);

// The matching grants, in table order; empty means refused.
std::vector<const CommandGrant*> matching_grants(const AccessTable& table, std::string_view key, const Caller& caller);

// Whether the tables grant the caller at least one command.
bool may_call_any(const AccessTable& table, const Caller& caller);

// "Command {key} not allowed by ACL"
std::string not_allowed_text(std::string_view key);
// "Command {key} not found"
std::string not_found_text(std::string_view key);

}  // namespace fw
