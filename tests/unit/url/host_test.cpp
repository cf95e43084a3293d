// Host parsing and domain_to_ascii as called directly (URL patterns use them
// without a whole URL), and the parser's handling of bytes that are not UTF-8.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "url/percent_encode.hpp"
#include "url/url.hpp"

namespace {

struct HostCase {
  const char* input;
  // Passed as the second argument of parse_host. An opaque host keeps its letter case and percent
  // escapes, and is not read as a domain name.
  bool opaque;
  // nullopt means that the host must be refused.
  std::optional<std::string> want;
};

// In IPv4 forms the last part fills all remaining bytes, so "0x7f.1" is 127 followed by 0.0.1, and
// a leading 0 means octal: 0300 is 192. 4294967295 is the largest 32-bit value, hence the failure
// one above it. For IPv6 the longest run of zeros is shortened: in 1:0:0:2:0:0:0:3 that is the run
// of three, not of two.
const HostCase kHostCases[] = {
    {"EXAMPLE.com", false, "example.com"},
    {"ex%41mple.com", false, "example.com"},
    {"0x7f.1", false, "127.0.0.1"},
    {"0300.0250.0.1", false, "192.168.0.1"},
    {"4294967295", false, "255.255.255.255"},
    {"4294967296", false, std::nullopt},
    {"1.2.3.256", false, std::nullopt},
    {"1.2.3.4.5", false, std::nullopt},
    {"foo.09", false, std::nullopt},  // ends in a number that is no number
    {"[::1]", false, "[::1]"},
    {"[0:0:0:0:0:ffff:1.2.3.4]", false, "[::ffff:102:304]"},
    {"[1:0:0:2:0:0:0:3]", false, "[1:0:0:2::3]"},
    {"[1::2::3]", false, std::nullopt},
    {"[::1", false, std::nullopt},
    {"a b", false, std::nullopt},
    {"a%00b", false, std::nullopt},
    {"b\xC3\xBC"
     "cher.de",
     false, "xn--bcher-kva.de"},
    {"xn--a", false, "xn--a"},  // ASCII names are only lower-cased
    {"Ex%41mple", true, "Ex%41mple"},
    {"caf\xC3\xA9", true, "caf%C3%A9"},
    {"a b", true, std::nullopt},
    {"[::1]", true, "[::1]"},
};

TEST(ParseHost, Table) {
  for (const auto& c : kHostCases)
    EXPECT_EQ(url::parse_host(c.input, c.opaque), c.want) << "input \"" << c.input << "\" opaque " << c.opaque;
}

// The second argument turns on the strict checks. DNS allows labels of 1 to 63 bytes, so 64
// letters and the empty label in "a..com" pass only without it. The empty name fails even then.
TEST(DomainToAscii, StrictChecksDnsLengths) {
  const std::string label64(64, 'a');
  EXPECT_EQ(url::domain_to_ascii(label64 + ".com"), label64 + ".com");
  EXPECT_EQ(url::domain_to_ascii(label64 + ".com", true), std::nullopt);
  EXPECT_EQ(url::domain_to_ascii("a..com"), "a..com");
  EXPECT_EQ(url::domain_to_ascii("a..com", true), std::nullopt);
  EXPECT_EQ(url::domain_to_ascii("Example.COM", true), "example.com");
  EXPECT_EQ(url::domain_to_ascii("xn--a", true), std::nullopt);  // bad Punycode
  EXPECT_EQ(url::domain_to_ascii(""), std::nullopt);
}

// 0xFF can never occur in UTF-8 and 0xC3 lacks its second byte, so each becomes a U+FFFD of its
// own, written %EF%BF%BD.
TEST(Parser, MalformedUtf8BecomesReplacementCharacter) {
  // As a browser decodes such bytes: U+FFFD, percent-encoded in the path.
  const auto u = url::parse("https://h/\xFF\xC3");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->pathname(), "/%EF%BF%BD%EF%BF%BD");
  EXPECT_FALSE(url::parse("https://h\xFF/"));  // U+FFFD is no host code point
}

TEST(DefaultPort, Table) {
  EXPECT_EQ(url::default_port("http"), 80);
  EXPECT_EQ(url::default_port("ws"), 80);
  EXPECT_EQ(url::default_port("https"), 443);
  EXPECT_EQ(url::default_port("wss"), 443);
  EXPECT_EQ(url::default_port("ftp"), 21);
  // A known scheme without a default port gives nullopt, the same answer as an unrecognised
  // spelling.
  EXPECT_EQ(url::default_port("file"), std::nullopt);
  EXPECT_EQ(url::default_port("HTTP"), std::nullopt);  // schemes arrive lower-cased
}

TEST(PercentEncode, SetsDiffer) {
  // One string holds the punctuation on which the sets disagree, so each expected line shows the
  // whole difference. Query, for example, escapes "#" but leaves the backquote, while Fragment
  // does the reverse.
  const std::string s = " \"#'<>?^`{}/:;=@[\\]|$%&+,!()~";
  EXPECT_EQ(url::percent_encode(s, url::EncodeSet::Fragment), "%20%22#'%3C%3E?^%60{}/:;=@[\\]|$%&+,!()~");
  EXPECT_EQ(url::percent_encode(s, url::EncodeSet::Query), "%20%22%23'%3C%3E?^`{}/:;=@[\\]|$%&+,!()~");
  // Differs from Query only in the apostrophe, which becomes %27.
  EXPECT_EQ(url::percent_encode(s, url::EncodeSet::SpecialQuery), "%20%22%23%27%3C%3E?^`{}/:;=@[\\]|$%&+,!()~");
  EXPECT_EQ(url::percent_encode(s, url::EncodeSet::Path), "%20%22%23'%3C%3E%3F%5E%60%7B%7D/:;=@[\\]|$%&+,!()~");
  EXPECT_EQ(url::percent_encode(s, url::EncodeSet::Userinfo),
            "%20%22%23'%3C%3E%3F%5E%60%7B%7D%2F%3A%3B%3D%40%5B%5C%5D%7C$%&+,!()~");
  // From this set on "%" itself is escaped; the sets above leave it, so escapes already present in
  // their input survive.
  EXPECT_EQ(url::percent_encode(s, url::EncodeSet::Component),
            "%20%22%23'%3C%3E%3F%5E%60%7B%7D%2F%3A%3B%3D%40%5B%5C%5D%7C%24%25%26%2B%2C!()~");
  EXPECT_EQ(url::percent_encode(s, url::EncodeSet::FormUrlencoded),
            "%20%22%23%27%3C%3E%3F%5E%60%7B%7D%2F%3A%3B%3D%40%5B%5C%5D%7C%24%25%26%2B%2C%21%28%29%7E");
  EXPECT_EQ(url::percent_encode("\x7F\xC3\xA9", url::EncodeSet::C0Control), "%7F%C3%A9");
  // Malformed escapes are copied through: "%zz" has no hex digits and "%4" ends too early.
  EXPECT_EQ(url::percent_decode("%41%zz%4"), "A%zz%4");
}

}  // namespace
