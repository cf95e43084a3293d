/*
 * Decides which grants let a caller run a command, and words the refusals. matching_grants is the
 * centre: it tests a grant's labels and then its origin, first over the denied entries for the key
 * and then over the allowed ones. may_call_any repeats that for the keys of the allowed table
 * until one passes.
 */
#include "framework/access.hpp"

#include "url/glob.hpp"
#include "url/url.hpp"

// The access test runs on the main thread for every page call; the tables are
// read only, so it may run on any thread at the same time.
namespace fw {

namespace {

// One matching glob in either list is enough; a grant with both lists empty matches no caller.
bool labels_match(const CommandGrant& grant, const Caller& caller) {
  for (const auto& glob : grant.webview_labels) {
    if (url::glob_match(glob, caller.webview_label)) return true;
  }
  for (const auto& glob : grant.window_labels) {
    if (url::glob_match(glob, caller.window_label)) return true;
  }
  return false;
}

// Parses the page address once per call, and only when a remote grant asks.
class OriginTest {
 public:
  explicit OriginTest(const Caller& caller) : caller_(caller) {}

  bool matches(const GrantOrigin& origin) {
    // A local caller needs a local grant and a remote one a grant with a pattern; neither kind
    // stands in for the other.
    if (caller_.local) return origin.local;
    if (origin.local || !origin.pattern) return false;
    if (!parsed_) {
      page_ = url::parse(caller_.page_url);
      // Set even when the parse fails, so a bad address is tried once and then matches no pattern.
      parsed_ = true;
    }
    return page_ && origin.pattern->test(*page_);
  }

 private:
  const Caller& caller_;
  bool parsed_ = false;
  std::optional<url::Url> page_;
};

}  // namespace

bool is_local_page(std::string_view address, std::string_view own_scheme, std::string_view own_host) {
  auto page = url::parse(address);
  return page && page->scheme == own_scheme && page->host && *page->host == own_host;
}

std::vector<const CommandGrant*> matching_grants(const AccessTable& table, std::string_view key, const Caller& caller) {
  OriginTest origin(caller);
  auto matches = [&](const CommandGrant& grant) { return labels_match(grant, caller) && origin.matches(grant.origin); };

  if (auto denied = table.denied.find(key); denied != table.denied.end()) {
    for (const auto& grant : denied->second) {
      // One matching denial outweighs any number of allowed grants.
      if (matches(grant)) return {};
    }
  }
  std::vector<const CommandGrant*> found;
  auto allowed = table.allowed.find(key);
  if (allowed == table.allowed.end()) return found;
  for (const auto& grant : allowed->second) {
    // The results point into table, so they hold only while its grants stay in place.
    if (matches(grant)) found.push_back(&grant);
  }
  return found;
}

bool may_call_any(const AccessTable& table, const Caller& caller) {
  for (const auto& [key, grants] : table.allowed) {
    if (!matching_grants(table, key, caller).empty()) return true;
  }
  return false;
}

std::string not_allowed_text(std::string_view key) {
  std::string text = "Command ";
  text += key;
  text += " not allowed by ACL";
  return text;
}

std::string not_found_text(std::string_view key) {
  std::string text = "Command ";
  text += key;
  text += " not found";
  return text;
}

}  // namespace fw
