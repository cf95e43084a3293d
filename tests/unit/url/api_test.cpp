// Entry points that the tables do not reach: the base given as text, the
// serializer without fragment, and setters refusing whole values.
#include <gtest/gtest.h>

#include "url/url.hpp"

namespace {

TEST(ParseWithTextBase, ResolvesAgainstBaseOrFails) {
  const auto u = url::parse("../b?q#f", std::string_view("https://h.localhost/a/c/d"));
  ASSERT_TRUE(u);
  EXPECT_EQ(u->href(), "https://h.localhost/a/b?q#f");
  EXPECT_EQ(u->href(true), "https://h.localhost/a/b?q");
  EXPECT_FALSE(url::parse("b", std::string_view("not a url")));
  EXPECT_FALSE(url::parse("", std::string_view("")));
}

TEST(ParsedForm, SchemeAndHostAreNormalised) {
  const auto u = url::parse(" HTTPS://App.Vorel.localhost:443/app\t/x?standalone=1 ");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->scheme, "https");
  EXPECT_EQ(u->host, "app.vorel.localhost");
  EXPECT_FALSE(u->port);  // default port dropped
  EXPECT_EQ(u->href(), "https://app.vorel.localhost/app/x?standalone=1");
  EXPECT_EQ(u->origin(), "https://app.vorel.localhost");
}

TEST(Setters, RefusedValueLeavesUrlAlone) {
  auto u = url::parse("https://h.localhost:8443/p");
  ASSERT_TRUE(u);
  url::set_href(*u, "::");
  url::set_protocol(*u, "file");  // a port forbids "file"
  url::set_hostname(*u, "a b");
  url::set_port(*u, "x");
  EXPECT_EQ(u->href(), "https://h.localhost:8443/p");
}

}  // namespace
