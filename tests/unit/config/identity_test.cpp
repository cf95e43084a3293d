/*
 * Pins the identity strings of this build and checks parse_version() against a table of valid and
 * invalid version texts. The numbers in the identity have to agree with its version text.
 */
#include "config/identity.hpp"

#include <gtest/gtest.h>

namespace {

using vorel::config::parse_version;

TEST(Identity, ValuesOfThisBuild) {
  auto id = vorel::config::app_identity();
  EXPECT_EQ(id.name, "Vorel-orchid-desk-line");
  EXPECT_EQ(id.name.size(), 22u);
  EXPECT_EQ(id.version, "1.0.0");
  EXPECT_EQ(id.major, 1u);
  EXPECT_EQ(id.minor, 0u);
  EXPECT_EQ(id.patch, 0u);
  EXPECT_EQ(id.authors, "Vorel");
  EXPECT_EQ(id.description, "Vorel desktop standalone \xE2\x80\x94 orchid-desk-line");
  // Bytes, not characters: the dash in the middle takes three bytes in UTF-8, so 43 characters
  // make 45 bytes.
  EXPECT_EQ(id.description.size(), 45u);
  EXPECT_EQ(id.package_name, "vorel_orchid_desk_line");
  EXPECT_EQ(id.identifier.size(), 33u);
  EXPECT_TRUE(id.identifier.ends_with(".desktop.orchid-desk-line"));
}

// Rows for invalid texts name only the first two members. The rest are then zero or null, so they
// may be read only for valid rows.
struct VersionCase {
  const char* text;
  bool valid;
  unsigned major, minor, patch;
  const char* pre;
  const char* build;
};

// Leading zeros are refused in the three numbers and in a numeric pre-release part ("-01"), yet
// taken in build parts ("+001"). 99999999999 has the right form but exceeds a 32-bit unsigned.
TEST(Identity, ParseVersion) {
  const VersionCase cases[] = {
      {"1.0.0", true, 1, 0, 0, "", ""},
      {"0.0.0", true, 0, 0, 0, "", ""},
      {"10.20.30", true, 10, 20, 30, "", ""},
      {"1.2.3-rc.1", true, 1, 2, 3, "rc.1", ""},
      {"1.2.3+build.5", true, 1, 2, 3, "", "build.5"},
      {"1.2.3-alpha-x.0+exp.sha.5114f85", true, 1, 2, 3, "alpha-x.0", "exp.sha.5114f85"},
      {"1.2.3+001", true, 1, 2, 3, "", "001"},  // build parts may lead with zeros
      {"", false},
      {"1", false},
      {"1.0", false},
      {"1.0.0.11", false},
      {"01.0.0", false},
      {"1.00.0", false},
      {"1.0.0-", false},
      {"1.0.0+", false},
      {"1.0.0-rc..1", false},
      {"1.0.0-01", false},
      {"1.0.0-rc_1", false},
      {" 1.0.0", false},
      {"1.0.0 ", false},
      {"v1.0.0", false},
      {"-1.0.0", false},
      {"1.0.99999999999", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto v = parse_version(c.text);
    // Must be an ASSERT: were an invalid text accepted, the loop would go on to compare with the
    // row's null strings.
    ASSERT_EQ(v.has_value(), c.valid);
    if (!v) continue;
    EXPECT_EQ(v->major, c.major);
    EXPECT_EQ(v->minor, c.minor);
    EXPECT_EQ(v->patch, c.patch);
    EXPECT_EQ(v->pre_release, c.pre);
    EXPECT_EQ(v->build, c.build);
  }
}

}  // namespace
