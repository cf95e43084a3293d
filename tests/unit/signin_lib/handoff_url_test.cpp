/*
 * Checks path normalizing, percent encoding and the address that hands a ticket and a next path to
 * the server. The first two run from tables whose rows carry their own test name, so a failing row
 * shows up by name. The last case compares one whole address, byte for byte.
 */
#include "shared-signin/handoff_url.hpp"

#include <gtest/gtest.h>

using namespace shared_signin;

namespace {

struct PathCase {
  const char* name;
  std::string address;
  std::string expected;
};

class NextPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(NextPath, Normalizes) { EXPECT_EQ(normalize_next_path(GetParam().address), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Table, NextPath,
    ::testing::Values(PathCase{"panel", "https://app.vorel.localhost/app/orchid-desk-line?standalone=1&sv=1.0.0.11",
                               "/app/orchid-desk-line?standalone=1&sv=1.0.0.11"},
                      PathCase{"no_path", "https://h", "/"}, PathCase{"only_query", "https://h?x=1", "/?x=1"},
                      PathCase{"only_fragment", "https://h#top", "/#top"},
                      PathCase{"scheme_relative_text", "//other/x", "/other/x"},
                      PathCase{"three_slashes", "https://h///a", "/a"}, PathCase{"relative", "a?b", "/?b"},
                      PathCase{"inner_address", "/a?next=https://b/c", "/c"}, PathCase{"empty", "", "/"},
                      PathCase{"white_space", " \xE2\x80\x83https://h/p#f\n", "/p#f"},
                      PathCase{"fragment_before_path", "https://h#a/b", "/#a/b"},
                      PathCase{"only_slashes", "https://h//", "/"}),
    [](const auto& info) { return std::string(info.param.name); });

struct EncodeCase {
  const char* name;
  std::string text;
  std::string expected;
};

class PercentEncode : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(PercentEncode, Encodes) { EXPECT_EQ(percent_encode_component(GetParam().text), GetParam().expected); }

// Encoding works on bytes, not characters: the two bytes C3 A9 give two escapes. The row with a
// NUL byte passes the length 2, because the literal alone would end at that byte.
INSTANTIATE_TEST_SUITE_P(Table, PercentEncode,
                         ::testing::Values(EncodeCase{"unreserved", "AZaz09-._~", "AZaz09-._~"},
                                           EncodeCase{"blank", " ", "%20"}, EncodeCase{"slash", "/", "%2F"},
                                           EncodeCase{"non_ascii", "\xC3\xA9", "%C3%A9"},
                                           EncodeCase{"reserved", "?&=+#%", "%3F%26%3D%2B%23%25"},
                                           EncodeCase{"nul_and_high", std::string("\0\xff", 2), "%00%FF"},
                                           EncodeCase{"empty", "", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// The "?", "=" and "&" of the next path are escaped too; otherwise its "&sv=" would start a third
// parameter of the outer address.
TEST(HandoffUrl, CarriesTicketAndNextPath) {
  EXPECT_EQ(session_handoff_url("t k/1", "/app/orchid-desk-line?standalone=1&sv=1.0.0.11", "https://h:8443"),
            "https://h:8443/api/sso/session?ticket=t%20k%2F1"
            "&next=%2Fapp%2Forchid-desk-line%3Fstandalone%3D1%26sv%3D1.0.0.11");
}

}  // namespace
