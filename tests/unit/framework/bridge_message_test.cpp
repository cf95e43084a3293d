#include "framework/core/bridge_message.hpp"

#include <gtest/gtest.h>

namespace {

using fw::wire::parse_message;

TEST(BridgeMessage, ReadsTheHeaderLinesAndThePayload) {
  auto m = parse_message(fw::wire::compose("k", "https://h/p?q", "tts_stop", R"({"a":1})"));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->key, "k");
  EXPECT_EQ(m->href, "https://h/p?q");
  EXPECT_EQ(m->command, "tts_stop");
  EXPECT_EQ(std::get<fw::Json>(m->args)["a"], 1);
  EXPECT_EQ(m->args_fault, "");

  // A command name holding a line break travels escaped.
  auto odd = parse_message(fw::wire::compose("k", "h", "a\nb`", "{}"));
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->command, "a\nb`");

  auto bytes = parse_message(std::string_view("k\nh\n\"c\"\nbAAEC/w=="));
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::get<fw::Bytes>(bytes->args).data, (std::vector<std::uint8_t>{0, 1, 2, 255}));
}

TEST(BridgeMessage, RefusesTextsWithoutTheHeaderLines) {
  for (const char* bad : {"", "k", "k\nh", "k\nh\n\"c\"", "k\nh\n\"c\"\n", "k\nh\nc\na{}", "k\nh\n1\na{}",
                          "k\nh\n\"c\"\nx{}", "{\"cmd\":\"c\",\"key\":\"k\"}"}) {
    EXPECT_FALSE(parse_message(std::string_view(bad))) << bad;
  }
}

// Arguments that cannot be read still make a call of the named command,
// which the gate answers with one clear text.
TEST(BridgeMessage, ArgumentFaultsNameTheCommand) {
  std::string deep_member = "{\"pad\":1,\"deep\":" + std::string(300, '[') + std::string(300, ']') + "}";
  std::string deep_root(300, '[');
  deep_root += std::string(300, ']');
  struct Case {
    std::string payload;
    std::string fault;
  } cases[] = {
      {"a" + deep_member, "invalid args `deep` for command `c`: nested more than 256 levels deep"},
      {"a" + deep_root, "invalid args for command `c`: nested more than 256 levels deep"},
      {"a{\"x\":", "invalid args for command `c`: not JSON"},
      {"a", "invalid args for command `c`: not JSON"},
      {"b**", "bad bytes payload"},
  };
  for (auto& c : cases) {
    auto m = parse_message("k\nh\n\"c\"\n" + c.payload);
    ASSERT_TRUE(m) << c.payload.substr(0, 20);
    EXPECT_EQ(m->command, "c");
    EXPECT_EQ(m->args_fault, c.fault) << c.payload.substr(0, 20);
  }
}

TEST(BridgeMessage, TheKeyLineIsComparedWhole) {
  EXPECT_TRUE(fw::wire::carries_key("abc\nrest", "abc"));
  for (const char* text : {"abd\nrest", "abc", "abcd\nrest", "ab\nrest", "\nabc\n", ""}) {
    EXPECT_FALSE(fw::wire::carries_key(text, "abc")) << text;
  }
  EXPECT_FALSE(fw::wire::carries_key("\nx", ""));
}

TEST(BridgeMessage, EnvelopesQuoteErrorTexts) {
  EXPECT_EQ(fw::wire::ok_envelope("null"), R"({"ok":true,"v":null})");
  EXPECT_EQ(fw::wire::error_envelope("Command \"x\" not found"), R"({"ok":false,"e":"Command \"x\" not found"})");
}

}  // namespace
