// The shape of the access tables: counts, naming rule, grant order.
#include <gtest/gtest.h>

#include <set>

#include "config/access_table.hpp"
#include "vorel/settings.hpp"

namespace {

// Checks the built access table from two sides: the catalogue of manifests, with their permissions
// and default sets, and the allowed map that must follow from it. The tests of this fixture share
// one read-only table, built before the first of them, and several lean on what another has
// established, such as the pairing of "allow-" and "deny-" permissions. The TableHosts tests build
// from hosts of their own instead, to show that the patterns follow the settings.
class Table : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { table_ = vorel::config::build_access_table(); }
  static void TearDownTestSuite() { table_.reset(); }
  static std::shared_ptr<const fw::AccessTable> table_;
};
std::shared_ptr<const fw::AccessTable> Table::table_;

// Walks the catalogue and the rows side by side, so the iteration order is tested as well.
// "__app-acl__" comes first because an underscore sorts before lower-case letters, and "core"
// comes before the longer keys that begin with it.
TEST_F(Table, CatalogueManifestsInKeyOrder) {
  struct Row {
    const char* key;
    int default_set;  // -1: none
    std::size_t permissions;
  } rows[] = {
      {"__app-acl__", -1, 52}, {"core", 9, 0},          {"core:app", 8, 30},      {"core:event", 4, 8},
      {"core:image", 5, 10},   {"core:menu", 22, 44},   {"core:path", 8, 16},     {"core:resources", 1, 2},
      {"core:tray", 12, 24},   {"core:webview", 4, 36}, {"core:window", 28, 156},
  };
  // Must stop the test on failure: the loop moves the iterator once per row and would run past the
  // end of a shorter catalogue.
  ASSERT_EQ(table_->catalog.size(), std::size(rows));
  auto it = table_->catalog.begin();
  std::size_t total = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.key);
    ASSERT_EQ(it->first, row.key);
    const auto& m = it->second;
    EXPECT_EQ(m.permissions.size(), row.permissions);
    total += m.permissions.size();
    EXPECT_TRUE(m.sets.empty());
    // The application manifest has permissions but no default set. "core" is the reverse: it has
    // no permissions, and its default set names the sets of the plugins.
    if (row.default_set < 0) {
      EXPECT_FALSE(m.default_set);
    } else {
      ASSERT_TRUE(m.default_set);
      EXPECT_EQ(m.default_set->identifier, "default");
      EXPECT_EQ(m.default_set->description, "");
      EXPECT_EQ(m.default_set->permissions.size(), static_cast<std::size_t>(row.default_set));
    }
    ++it;
  }
  // The sum of the last column: 52 for the application and 326 for the plugins.
  EXPECT_EQ(total, 378u);
  EXPECT_TRUE(table_->has_app_manifest);
}

TEST_F(Table, CoreDefaultSetOrder) {
  // The order is compared too, and it is not alphabetical. AllowedMapIsTheCapabilityExpanded
  // follows these same references.
  const auto& set = table_->catalog.at("core").default_set;
  ASSERT_TRUE(set);
  const std::vector<std::string> expected = {"core:path:default",      "core:event:default", "core:window:default",
                                             "core:webview:default",   "core:app:default",   "core:image:default",
                                             "core:resources:default", "core:menu:default",  "core:tray:default"};
  EXPECT_EQ(set->permissions, expected);
}

// Turns a command name into the form used in identifiers, so "set_size" becomes "set-size".
std::string dashed(const std::string& name) {
  std::string out = name;
  for (char& c : out)
    if (c == '_') c = '-';
  return out;
}

TEST_F(Table, NamingRuleForEveryPermission) {
  for (const auto& [key, manifest] : table_->catalog) {
    std::set<std::string> allowed, denied;
    for (const auto& [id, p] : manifest.permissions) {
      SCOPED_TRACE(key + " " + id);
      EXPECT_EQ(id, p.identifier);
      if (id.starts_with("allow-")) {
        // Stops the test unless there is exactly one command, because the lines below read element
        // 0.
        ASSERT_EQ(p.commands_allowed.size(), 1u);
        EXPECT_TRUE(p.commands_denied.empty());
        EXPECT_EQ(id, "allow-" + dashed(p.commands_allowed[0]));
        allowed.insert(p.commands_allowed[0]);
      } else {
        ASSERT_TRUE(id.starts_with("deny-"));
        ASSERT_EQ(p.commands_denied.size(), 1u);
        EXPECT_TRUE(p.commands_allowed.empty());
        EXPECT_EQ(id, "deny-" + dashed(p.commands_denied[0]));
        denied.insert(p.commands_denied[0]);
      }
    }
    EXPECT_EQ(allowed, denied) << key;  // both permissions for each command
    // The sets drop repeats, so this catches a command named by two permissions of the same kind.
    // For core:event, 4 commands times 2 gives its 8 permissions; for "core" both sides are 0.
    EXPECT_EQ(allowed.size() * 2, manifest.permissions.size()) << key;
  }
  EXPECT_EQ(vorel::config::permission_id("allow-", "vorel_signin_forget_here"), "allow-vorel-signin-forget-here");
  EXPECT_EQ(vorel::config::permission_id("deny-", "vorel_signin_forget_here"), "deny-vorel-signin-forget-here");
}

TEST_F(Table, CoreManifestsNameTheirPluginsCommands) {
  std::size_t commands = 0;
  for (const auto& [key, manifest] : table_->catalog) {
    // Leaves out the application manifest and plain "core", which has no colon after its name.
    if (!key.starts_with("core:")) continue;
    // Each command has an "allow-" and a "deny-" permission, so half the count is the number of
    // commands. The total is 326 / 2 = 163.
    commands += manifest.permissions.size() / 2;
    // A plugin's default set lists only "allow-" permissions of its own manifest.
    for (const auto& id : manifest.default_set->permissions) {
      EXPECT_TRUE(id.starts_with("allow-")) << key << " " << id;
      EXPECT_TRUE(manifest.permissions.contains(id)) << key << " " << id;
    }
  }
  EXPECT_EQ(commands, 163u);
  // These permissions exist in the manifest, yet the default set leaves out closing and resizing,
  // so the allowed map must not hold those commands.
  for (const char* id : {"allow-close", "allow-set-size", "deny-close", "deny-set-size"}) {
    EXPECT_TRUE(table_->catalog.at("core:window").permissions.contains(id)) << id;
  }
}

// The allowed-command map must be the expansion of the one capability: the
// 26 application "allow-" permissions and the core default set, through the
// nine plugin default sets.
TEST_F(Table, AllowedMapIsTheCapabilityExpanded) {
  std::set<std::string> expected;
  for (const auto& [id, p] : table_->catalog.at("__app-acl__").permissions) {
    if (id.starts_with("allow-")) expected.insert(p.commands_allowed.begin(), p.commands_allowed.end());
  }
  EXPECT_EQ(expected.size(), 26u);
  for (const auto& set_ref : table_->catalog.at("core").default_set->permissions) {
    // Splits at the last colon: "core:window:default" gives the manifest key "core:window" and the
    // set name "default". The plugin name is then what follows the first colon of the key,
    // "window".
    std::string manifest_key = set_ref.substr(0, set_ref.rfind(':'));
    std::string plugin = manifest_key.substr(manifest_key.find(':') + 1);
    const auto& manifest = table_->catalog.at(manifest_key);
    ASSERT_EQ(set_ref.substr(set_ref.rfind(':') + 1), manifest.default_set->identifier);
    for (const auto& id : manifest.default_set->permissions) {
      for (const auto& command : manifest.permissions.at(id).commands_allowed) {
        // Plugin commands are keyed with their plugin, as in "plugin:window|title", while
        // application commands keep their bare names. That is why "title" alone is not a key.
        expected.insert("plugin:" + plugin + "|" + command);
      }
    }
  }
  // 26 application commands plus the 92 entries of the nine plugin default sets.
  EXPECT_EQ(expected.size(), 118u);
  std::set<std::string> keys;
  for (const auto& [key, _] : table_->allowed) keys.insert(key);
  // Comparing whole sets catches both a missing key and one too many.
  EXPECT_EQ(keys, expected);
  EXPECT_TRUE(table_->denied.empty());
  for (const char* key :
       {"plugin:window|title", "plugin:event|listen", "vorel_signin_forget_here", "dorv_set_options"}) {
    EXPECT_TRUE(table_->allowed.contains(std::string_view(key))) << key;
  }
  for (const char* key : {"plugin:window|close", "plugin:window|set_size", "close", "title", "vorel_nonexistent"}) {
    EXPECT_FALSE(table_->allowed.contains(std::string_view(key))) << key;
  }
}

TEST_F(Table, EveryKeyHoldsTheFourGrantsInOrder) {
  using namespace vorel::settings;
  const std::vector<std::string> sources = {"", "https://" + std::string(app_host),
                                            "https://" + std::string(second_host), "https://*." + std::string(domain)};
  const std::vector<std::string> labels = {"main", "vorel-battle-*", "private-*"};
  for (const auto& [key, grants] : table_->allowed) {
    SCOPED_TRACE(key);
    // Keeps the index within "sources", which has four entries.
    ASSERT_EQ(grants.size(), 4u);
    for (std::size_t i = 0; i < grants.size(); ++i) {
      // Grant 0 is the local one, with an empty source and no pattern. The others are remote and
      // carry a compiled pattern.
      EXPECT_EQ(grants[i].origin.local, i == 0);
      EXPECT_EQ(grants[i].origin.pattern.has_value(), i != 0);
      EXPECT_EQ(grants[i].origin.source, sources[i]);
      EXPECT_EQ(grants[i].window_labels, labels);
      // With no webview labels, the window label alone decides for the real table.
      EXPECT_TRUE(grants[i].webview_labels.empty());
    }
  }
}

TEST_F(Table, RemotePatternsAdmitEveryPathQueryAndFragment) {
  const auto& grants = table_->allowed.begin()->second;
  // Starts at 1 because the local grant has no pattern to dereference.
  for (std::size_t i = 1; i < grants.size(); ++i) {
    const auto& p = *grants[i].origin.pattern;
    SCOPED_TRACE(grants[i].origin.source);
    EXPECT_EQ(p.protocol(), "https");
    // The sources end at the host, so path, query and fragment are left open and come out as "*".
    EXPECT_EQ(p.pathname(), "*");
    EXPECT_EQ(p.search(), "*");
    EXPECT_EQ(p.hash(), "*");
  }
}

TEST(TableHosts, PatternsFollowTheHostSettings) {
  vorel::config::AccessHosts hosts{"portal.example.test", "games.example.test", "example.test"};
  auto sources = vorel::config::remote_pattern_sources(hosts);
  EXPECT_EQ(sources[0], "https://portal.example.test");
  EXPECT_EQ(sources[1], "https://games.example.test");
  EXPECT_EQ(sources[2], "https://*.example.test");
  auto table = vorel::config::build_access_table(hosts);
  const auto& grants = table->allowed.at("vorel_signin_state");
  ASSERT_EQ(grants.size(), 4u);
  EXPECT_TRUE(grants[1].origin.pattern->test("https://portal.example.test/app/x?q=1#h"));
  // A host outside the given settings is refused, so nothing of the default hosts is left in a
  // table built from others.
  EXPECT_FALSE(grants[1].origin.pattern->test("https://app.vorel.localhost/"));
  EXPECT_TRUE(grants[3].origin.pattern->test("https://a.example.test/"));
  // The "*." needs a label in front of the domain, so the bare domain does not match.
  EXPECT_FALSE(grants[3].origin.pattern->test("https://example.test/"));
}

TEST(TableHosts, AnOriginThatDoesNotCompileIsAnError) {
  // The opened group is never closed, so the pattern cannot compile. The caller gets a result that
  // tests false, not an origin without a pattern.
  EXPECT_FALSE(vorel::config::remote_origin("https://(unclosed"));
  EXPECT_TRUE(vorel::config::remote_origin("https://ok.example.test"));
}

}  // namespace
