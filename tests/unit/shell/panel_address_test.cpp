/*
 * Pins the normal form of a parsed panel address, the rule for which pages are on its host, and
 * the single parsed copy that the process keeps.
 */
#include "src/main/panel_address.hpp"

#include <gtest/gtest.h>

namespace {

using vorel::PanelAddress;

TEST(PanelAddress, KeepsTheParsedPartsAndItsWrittenForm) {
  // Parsing lower-cases scheme and host, drops 443 as the default port of https, and resolves
  // /a/../b to /b; query and fragment stay.
  auto panel = PanelAddress::parse("HTTPS://Panel.Example:443/a/../b?x#y");
  ASSERT_TRUE(panel) << panel.error();
  EXPECT_EQ(panel->host(), "panel.example");
  EXPECT_EQ(panel->href(), "https://panel.example/b?x#y");
  EXPECT_EQ(panel->origin(), "https://panel.example");
  EXPECT_EQ(panel->url().scheme, "https");
  EXPECT_EQ(PanelAddress::parse("not a url").error(), "the panel address is not a URL");
}

TEST(PanelAddress, OnlyHttpsOnTheSameHostIsOnIt) {
  auto panel = PanelAddress::parse("https://panel.example/");
  ASSERT_TRUE(panel);
  // The host must match as a whole, so neither a longer name nor a subdomain passes, while port
  // and user name are ignored.
  const struct {
    const char* page;
    bool on_host;
  } cases[] = {
      {"https://panel.example/x", true},      {"https://PANEL.example:8443/", true}, {"http://panel.example/", false},
      {"https://panel.example.evil/", false}, {"https://sub.panel.example/", false}, {"wss://panel.example/", false},
      {"https://user@panel.example/", true},
  };
  for (const auto& c : cases) {
    auto page = url::parse(c.page);
    ASSERT_TRUE(page) << c.page;
    EXPECT_EQ(panel->is_https_on_host(*page), c.on_host) << c.page;
  }
  // A data address parses well but has no host, so no page can be on it.
  auto hostless = PanelAddress::parse("data:text/plain,x");
  ASSERT_TRUE(hostless);
  EXPECT_FALSE(hostless->is_https_on_host(*url::parse("https://panel.example/")));
}

TEST(PanelAddress, TheBuildsAddressParsesOnceForTheProcess) {
  const auto& first = vorel::panel_address();
  ASSERT_TRUE(first) << first.error();
  // Compares the addresses of the two results, not their values: both calls must give the same
  // object.
  EXPECT_EQ(&first, &vorel::panel_address());
  EXPECT_EQ(first->href(), url::parse(vorel::PANEL_URL)->href());
}

}  // namespace
