#include "text/base64.hpp"

#include <gtest/gtest.h>

#include <random>

#include "sandbox.hpp"
#include "src/main/download_slot.hpp"

namespace {

using installer_test::b64;
using vorel::decode_base64;

struct Case {
  std::string chunk;
  std::optional<std::string> bytes;  // nullopt: "bad base64"
};

TEST(DecodeBase64, FollowsTheBitRules) {
  const std::vector<Case> cases = {
      {"QUJD", "ABC"},
      {"QUJ", "AB"},
      {"QQ==", "A"},
      {"QQ", "A"},
      {"QQ==%%", "A"},
      {"QQ\n==", "A"},
      {"Q", ""},
      {"", ""},
      {"Q*", std::nullopt},
      {"QU JD", "ABC"},
      {" \tQ\rU\nJ D ", "ABC"},
      {"QUJDRA", "ABCD"},
      {"QUJDRA=garbage*", "ABCD"},
      {"=QUJD", ""},
      {"QUJD-", std::nullopt},
      {"QUJD\x80", std::nullopt},
      {"QUJD\v", std::nullopt},
      {"+/+/", "\xfb\xff\xbf"},
      {"AAAA", std::string("\0\0\0", 3)},
  };
  for (const auto& c : cases) {
    auto got = decode_base64(c.chunk);
    if (c.bytes) {
      ASSERT_TRUE(got) << c.chunk;
      EXPECT_EQ(*got, *c.bytes) << c.chunk;
    } else {
      ASSERT_FALSE(got) << c.chunk;
      EXPECT_EQ(got.error(), "bad base64");
    }
  }
}

// Random bytes survive a round trip with blanks scattered anywhere, which
// pushes the decoder in and out of its four-character fast path.
TEST(DecodeBase64, RoundTripsWithScatteredBlanks) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    std::string bytes(rng() % 300, '\0');
    for (auto& b : bytes) b = static_cast<char>(rng());
    std::string text;
    for (char ch : b64(bytes)) {
      if (rng() % 5 == 0) text += " \t\r\n"[rng() % 4];
      text += ch;
    }
    auto got = decode_base64(text);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, bytes);
  }
}

// The test vectors of RFC 4648, section 10.
TEST(EncodeBase64, WritesTheStandardVectors) {
  const std::vector<std::pair<std::string, std::string>> vectors = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xfb\xff\xbf", "+/+/"},
  };
  for (const auto& [bytes, text] : vectors) EXPECT_EQ(text::encode_base64(bytes), text) << text;
}

TEST(DecodeBase64, UnpaddedTailKeepsWholeBytesOnly) {
  for (std::string bytes : {"a", "ab", "abc", "abcd", "abcde", "abcdef"}) {
    std::string text = b64(bytes);
    while (!text.empty() && text.back() == '=') text.pop_back();
    EXPECT_EQ(decode_base64(text).value(), bytes);
    if (text.size() % 4 == 0) {
      EXPECT_EQ(decode_base64(text + "Q").value(), bytes) << "a lone character starts no byte";
      EXPECT_EQ(decode_base64(text + "QQ").value(), bytes + "A");
    }
  }
}

}  // namespace
