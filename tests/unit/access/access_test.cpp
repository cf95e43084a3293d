// The access test: (window label, page address, command key) -> allowed or
// refused, through the same calls the bridge makes.
#include "framework/access.hpp"

#include <gtest/gtest.h>

#include <string>

#include "config/access_table.hpp"
#include "vorel/settings.hpp"

namespace {

// Each case here turns a window label, a page address and a command key into a fw::Caller, asks
// fw::matching_grants for the grants that fit, and reads an empty result as a refusal. The Access
// cases share one real table, built before the first of them and only read after that, while the
// AccessRules cases use small hand-made input. This scheme and host are the pair that
// fw::is_local_page compares an address with, and its answer becomes the caller's local flag.
constexpr std::string_view kOwnScheme = "vorel";
constexpr std::string_view kOwnHost = "localhost";

// "{app}", "{second}" and "{domain}" stand for this build's host settings.
std::string expand(std::string_view text) {
  std::string out(text);
  auto replace = [&](std::string_view from, std::string_view to) {
    for (auto at = out.find(from); at != std::string::npos; at = out.find(from, at + to.size())) {
      out.replace(at, from.size(), to);
    }
  };
  replace("{app}", vorel::settings::app_host);
  replace("{second}", vorel::settings::second_host);
  replace("{domain}", vorel::settings::domain);
  return out;
}

// Keeps one table for the whole suite. The pointer is to a const table, so no case can change what
// a later one sees.
class Access : public ::testing::Test {
 protected:
  // Runs once before the first case of the suite; the cases then dereference table_ without
  // checking it.
  static void SetUpTestSuite() { table_ = vorel::config::build_access_table(); }
  static void TearDownTestSuite() { table_.reset(); }

  // Returns pointers into table_, so they are good only until TearDownTestSuite drops the table.
  static std::vector<const fw::CommandGrant*> grants(std::string_view window, const std::string& page,
                                                     std::string_view key) {
    // The label fills both the window and the webview field, as for a window whose single webview
    // has the same name. Locality is worked out here from the address, because matching_grants
    // goes by the flag it is given.
    fw::Caller caller{window, window, page, fw::is_local_page(page, kOwnScheme, kOwnHost)};
    return fw::matching_grants(*table_, key, caller);
  }
  static std::shared_ptr<const fw::AccessTable> table_;
};
std::shared_ptr<const fw::AccessTable> Access::table_;

// "page" may hold placeholders for expand(). "allowed" says whether at least one grant matches,
// not how many do.
struct Case {
  const char* window;
  const char* page;
  const char* key;
  bool allowed;
};

TEST_F(Access, DecisionTable) {
  // The rows lean on three rules. A trailing star in a label also matches nothing, so "private-"
  // passes while "private" lacks the dash and fails; labels are case-sensitive. Addresses are
  // compared after URL parsing, so "APP." is lowered and ":443" vanishes as the https default,
  // while ":8443" stays and fails. The domain pattern needs a label before the dot, so the bare
  // domain is refused although its subdomains pass.
  const Case cases[] = {
      // The granted windows on the platform's pages.
      {"main", "https://{app}/app/orchid-desk-line?standalone=1&sv=1.0.0.11", "vorel_signin_state", true},
      {"main", "https://{app}/", "vorel_window_ctl", true},
      {"main", "https://{app}", "tts_speak", true},
      {"main", "https://{app}:443/x", "tts_speak", true},
      {"main", "https://APP.{domain}/", "tts_speak", true},
      {"vorel-battle-", "https://{app}/", "vorel_window_ctl", true},
      {"vorel-battle-1", "https://{app}/play?x=1#y", "vorel_open_window", true},
      {"private-x", "https://{app}/", "vorel_mirvok_launch", true},
      {"private-", "https://{app}/", "plugin:event|emit", true},
      {"main", "https://{second}/game/1?a=b#c", "vorel_update_begin", true},
      {"main", "https://shop.{domain}/", "vorel_mirvok_install", true},
      {"main", "https://a.b.{domain}/deep/path/", "plugin:window|title", true},
      {"main", "https://{app}/", "plugin:window|title", true},
      {"main", "https://{app}/", "plugin:event|listen", true},
      {"main", "https://{app}/", "plugin:app|framework_version", true},
      // The three unhandled names pass the test (the bridge then reports them not found).
      {"main", "https://{app}/", "dorv_devtools", true},
      {"main", "https://{app}/", "dorv_private_window", true},
      {"main", "https://{app}/", "dorv_set_options", true},
      // The own page is local, and local pages hold grants of their own.
      {"main", "vorel://localhost/index.html", "vorel_app_ready", true},
      {"main", "vorel://localhost/", "plugin:window|title", true},
      {"private-1", "vorel://localhost/a/b?c#d", "dorv_devtools", true},

      // Windows outside the three globs.
      {"vorel-game", "https://{app}/", "vorel_window_ctl", false},
      {"vorel-game", "https://{app}/", "plugin:window|title", false},
      {"vorel-game", "vorel://localhost/index.html", "vorel_app_ready", false},
      {"Main", "https://{app}/", "tts_speak", false},
      {"MAIN", "https://{app}/", "tts_speak", false},
      {"main ", "https://{app}/", "tts_speak", false},
      {"mainx", "https://{app}/", "tts_speak", false},
      {"", "https://{app}/", "tts_speak", false},
      {"vorel-battle", "https://{app}/", "tts_speak", false},
      {"Vorel-battle-1", "https://{app}/", "tts_speak", false},
      {"xprivate-1", "https://{app}/", "tts_speak", false},
      {"private", "https://{app}/", "tts_speak", false},
      // Names the tables do not grant.
      {"main", "https://{app}/", "plugin:window|close", false},
      {"main", "https://{app}/", "plugin:window|set_size", false},
      {"main", "https://{app}/", "vorel_nonexistent", false},
      {"main", "https://{app}/", "VOREL_APP_READY", false},
      {"main", "https://{app}/", "plugin:window|title ", false},
      {"main", "https://{app}/", "plugin:Window|title", false},
      {"main", "https://{app}/", "title", false},
      {"main", "https://{app}/", "", false},
      // Not https, or not a platform origin.
      {"main", "http://{app}/", "tts_speak", false},
      {"main", "wss://{app}/", "tts_speak", false},
      {"main", "https://{domain}/", "tts_speak", false},
      {"main", "https://{app}:8443/", "tts_speak", false},
      {"main", "https://{app}./", "tts_speak", false},
      // Hostile look-alikes.
      {"main", "https://{app}@evil.test/", "vorel_signin_mint", false},
      {"main", "https://{app}:x@evil.test/", "vorel_signin_mint", false},
      {"main", "https://{app}.evil.test/", "vorel_signin_mint", false},
      {"main", "https://{domain}.evil.test/", "vorel_signin_mint", false},
      {"main", "https://evil{domain}/", "vorel_signin_mint", false},
      {"main", "https://evil-{app}/", "vorel_signin_mint", true},  // a real subdomain of the domain
      {"main", "https://evil.test/?next=https://{app}/", "vorel_signin_mint", false},
      {"main", "https://evil.test/{app}/", "vorel_signin_mint", false},
      {"main", "https://evil.test/#https://{app}/", "vorel_signin_mint", false},
      {"main", "https://evil.test\\@{app}/", "vorel_signin_mint", false},           // "\" ends the host: evil.test
      {"main", "https://app.vor\xD0\xB5l.localhost/", "vorel_signin_mint", false},  // Cyrillic "e"
      {"main", "https://xn--vorl-8we.localhost/", "vorel_signin_mint", false},
      {"main", "https://{app}\xE2\x80\x8B.evil.test/", "vorel_signin_mint", false},
      // Pages that are neither the own protocol nor https.
      {"main", "data:text/html,<p>hi</p>", "vorel_app_ready", false},
      {"main", "blob:https://{app}/6f2a", "vorel_app_ready", false},
      {"main", "about:blank", "vorel_app_ready", false},
      {"main", "file:///home/user/index.html", "vorel_app_ready", false},
      {"main", "javascript:alert(1)", "vorel_app_ready", false},
      {"main", "vorel://evil/index.html", "vorel_app_ready", false},
      {"main", "vorel://localhost.evil/index.html", "vorel_app_ready", false},
      {"main", "vorel-x://localhost/index.html", "vorel_app_ready", false},
      {"main", "", "vorel_app_ready", false},
      {"main", "not an address", "vorel_app_ready", false},
  };
  for (const auto& c : cases) {
    // Expanded before the trace is set, so a failing row prints the address that was really
    // tested.
    std::string page = expand(c.page);
    SCOPED_TRACE(std::string("window `") + c.window + "` page `" + page + "` key `" + c.key + "`");
    // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
    EXPECT_EQ(!grants(c.window, page, c.key).empty(), c.allowed);
  }
}

TEST_F(Access, MatchingGrantsComeInTableOrder) {
  // Boils each grant down to one word or pattern, so that a comparison checks number, identity and
  // order together. The local grant has an empty source and is shown as "local".
  auto by_source = [](const std::vector<const fw::CommandGrant*>& found) {
    std::vector<std::string> sources;
    for (const auto* g : found) sources.push_back(g->origin.local ? "local" : g->origin.source);
    return sources;
  };
  EXPECT_EQ(by_source(grants("main", "vorel://localhost/index.html", "tts_stop")), std::vector<std::string>{"local"});
  // The application host fits its own exact pattern and the domain wildcard, so two grants come
  // back, the exact one first because it stands first in the table.
  EXPECT_EQ(by_source(grants("main", expand("https://{app}/"), "tts_stop")),
            (std::vector<std::string>{expand("https://{app}"), expand("https://*.{domain}")}));
  EXPECT_EQ(by_source(grants("main", expand("https://{second}/"), "tts_stop")),
            (std::vector<std::string>{expand("https://{second}"), expand("https://*.{domain}")}));
  // A subdomain that is neither named host is left with the wildcard grant alone.
  EXPECT_EQ(by_source(grants("main", expand("https://other.{domain}/"), "tts_stop")),
            std::vector<std::string>{expand("https://*.{domain}")});
  // The grants are the table's own entries, not copies.
  auto found = grants("main", "vorel://localhost/", "tts_stop");
  ASSERT_EQ(found.size(), 1u);
  // Compares addresses, not contents: an equal copy would fail. Entry 0 is the local grant, the
  // one that fits this page.
  EXPECT_EQ(found[0], &table_->allowed.at("tts_stop")[0]);
}

TEST_F(Access, LocalityIsTheCallersWordNotTheAddress) {
  // A remote caller whose address happens to name the own protocol still
  // matches remote grants only, and a local caller never reaches a pattern.
  fw::Caller remote{"main", "main", "vorel://localhost/index.html", false};
  // With the flag false the local grant is out, and the remote patterns are https only, so nothing
  // is left to match.
  EXPECT_TRUE(fw::matching_grants(*table_, "tts_stop", remote).empty());
  std::string app_page = expand("https://{app}/");
  fw::Caller local{"main", "main", app_page, true};
  // Taken as remote, this address would match two patterns, as the order test shows. The single
  // local grant proves that the flag alone picks the kind of grant.
  auto found = fw::matching_grants(*table_, "tts_stop", local);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(found[0]->origin.local);
}

// Uses a table of its own, since the real one has no denied entries and no webview labels to try
// these rules on.
TEST(AccessRules, DeniedGrantsWinAndWebviewLabelsCount) {
  fw::AccessTable table;
  // Makes each grant local, and the callers below are local too, so the labels alone decide the
  // outcome.
  auto grant = [](std::vector<std::string> windows, std::vector<std::string> webviews) {
    fw::CommandGrant g;
    g.origin.local = true;
    g.window_labels = std::move(windows);
    g.webview_labels = std::move(webviews);
    return g;
  };
  // One grant goes by window label and the other by webview label, so the size of the result tells
  // which of them matched.
  table.allowed["cmd"] = {grant({"main"}, {}), grant({}, {"panel-*"})};
  table.denied["cmd"] = {grant({"locked"}, {})};
  table.allowed["other"] = {grant({"*"}, {})};
  auto allowed = [&](std::string_view key, std::string_view window, std::string_view webview) {
    fw::Caller caller{window, webview, "vorel://localhost/", true};
    return fw::matching_grants(table, key, caller).size();
  };
  // Window "main" fits the first grant and webview "main" does not fit "panel-*", which gives 1.
  // With webview "panel-1" both grants fit, which gives 2. A grant needs only one of its two label
  // lists to match.
  EXPECT_EQ(allowed("cmd", "main", "main"), 1u);
  EXPECT_EQ(allowed("cmd", "main", "panel-1"), 2u);
  EXPECT_EQ(allowed("cmd", "other", "panel-"), 1u);
  EXPECT_EQ(allowed("cmd", "other", "other"), 0u);
  EXPECT_EQ(allowed("cmd", "locked", "panel-1"), 0u);  // a matching denial refuses
  // A denial counts for its own key only: "locked" is refused for "cmd" but still gets "other"
  // through the "*" label.
  EXPECT_EQ(allowed("other", "locked", "locked"), 1u);
  // A key absent from the table gives an empty result, the same as a refusal, and not an error.
  EXPECT_EQ(allowed("missing", "main", "main"), 0u);
}

TEST(AccessRules, OwnPages) {
  struct {
    const char* address;
    bool local;
  } cases[] = {
      {"vorel://localhost/index.html", true},
      {"vorel://localhost", true},
      {"vorel://localhost/a/b?c=1#d", true},
      {"VOREL://localhost/", true},
      {"vorel://localhost:99/", true},
      {"https://localhost/", false},
      {"vorel://evil/", false},
      {"vorel://localhost.evil/", false},
      {"vorel://user@evil/", false},
      {"vorel:localhost", false},
      {"vorel:/localhost/index.html", false},
      {"vorelx://localhost/", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fw::is_local_page(c.address, kOwnScheme, kOwnHost), c.local) << c.address;
  }
}

// The texts are compared whole, so the key must appear exactly as sent, with its "plugin:" prefix
// and bar.
TEST(AccessRules, RefusalTexts) {
  EXPECT_EQ(fw::not_allowed_text("vorel_window_ctl"), "Command vorel_window_ctl not allowed by ACL");
  EXPECT_EQ(fw::not_allowed_text("plugin:window|close"), "Command plugin:window|close not allowed by ACL");
  // This key passes the access test in DecisionTable, so "not found" is a different answer from
  // "not allowed".
  EXPECT_EQ(fw::not_found_text("dorv_devtools"), "Command dorv_devtools not found");
}

}  // namespace
