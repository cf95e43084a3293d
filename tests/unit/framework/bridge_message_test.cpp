#include "framework/core/bridge_message.hpp"

#include <gtest/gtest.h>

#include <optional>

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
      {"c\"data\"\n{\"x\":\n", "invalid args for command `c`: not JSON"},
      {"c\"data\"\n" + deep_member + "\nbytes",
       "invalid args `deep` for command `c`: nested more than 256 levels deep"},
      {"c\"data\"\n[]\nbytes", "malformed bridge message"},
      {"cdata\n{}\nbytes", "malformed bridge message"},
      {"c\"data\"\n{}", "malformed bridge message"},
      {"c\"data\"", "malformed bridge message"},
  };
  for (auto& c : cases) {
    auto m = parse_message("k\nh\n\"c\"\n" + c.payload);
    ASSERT_TRUE(m) << c.payload.substr(0, 20);
    EXPECT_EQ(m->command, "c");
    EXPECT_EQ(m->args_fault, c.fault) << c.payload.substr(0, 20);
  }
}

// The bytes form means the object with the member holding the bytes' base64
// text: every reader of the call sees what the text form would give.
TEST(BridgeMessage, SentBytesReadAsTheirBase64Text) {
  const std::string bytes("\0\n\xff\xfe\"\\ a\nb", 10);
  struct Case {
    std::string others;
    fw::Json want;  // the arguments as the text form would read
    bool sent;      // whether the bytes are still the call's own
  } cases[] = {
      {"{}", {{"data", "AAr//iJcIGEKYg=="}}, true},
      {R"({"pad":"x","n":1})", {{"data", "AAr//iJcIGEKYg=="}, {"pad", "x"}, {"n", 1}}, true},
      // A member of the same name in the object wins, as a repeated key does.
      {R"({"data":7})", {{"data", 7}}, false},
  };
  for (const auto& c : cases) {
    auto m = parse_message(fw::wire::compose_bytes("k", "https://h/", "vorel_update_chunk", "data", c.others, bytes));
    ASSERT_TRUE(m) << c.others;
    ASSERT_EQ(m->args_fault, "") << c.others;
    EXPECT_EQ(m->sent.has_value(), c.sent) << c.others;
    fw::Invoke call{m->command, std::move(m->args), nullptr, nullptr, {}, std::move(m->sent)};
    if (c.sent) {
      EXPECT_EQ(call.sent_bytes("data"), std::string_view(bytes));
    }
    EXPECT_FALSE(call.sent_bytes("pad"));
    EXPECT_EQ(std::get<fw::Json>(call.payload()), c.want) << c.others;
    // Once read as text, the member is text for every reader.
    EXPECT_FALSE(call.sent_bytes("data"));
    auto again = call.arg<fw::Json>("data");
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, c.want["data"]);
  }

  // Any key reads the same through the typed readers.
  auto m = parse_message(fw::wire::compose_bytes("k", "h", "cmd", "data", "{}", bytes));
  ASSERT_TRUE(m);
  fw::Invoke call{m->command, std::move(m->args), nullptr, nullptr, {}, std::move(m->sent)};
  auto n = call.arg<double>("data");
  ASSERT_FALSE(n);
  EXPECT_EQ(n.error(),
            "invalid args `data` for command `cmd`: invalid type: string \"AAr//iJcIGEKYg==\", expected f64");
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

namespace {

// Where the header lines end, as a reader that gets a body in parts asks:
// nothing while they may still come; their size once they are there, or
// once what came already fails them (then the size of all that came).
TEST(BridgeMessage, HeaderSizeWaitsForTheHeaderLinesOnly) {
  const std::string name(4096, 'n');
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::size_t> size;
  } cases[] = {
      {"empty", "", std::nullopt},
      {"part of the key", "ke", std::nullopt},
      {"the key", "key", std::nullopt},
      {"the key line", "key\n", std::nullopt},
      {"the address line", "key\nh\n", std::nullopt},
      {"part of the command", "key\nh\n\"tts", std::nullopt},
      {"the command line", "key\nh\n\"c\"\n", std::nullopt},
      {"a form", "key\nh\n\"c\"\na", 11},
      {"a form and arguments", "key\nh\n\"c\"\na{\"x\":1}", 11},
      {"bytes", "key\nh\n\"c\"\nbAA", 11},
      {"the c form without its member line", "key\nh\n\"c\"\nc\"da", std::nullopt},
      {"the c form", "key\nh\n\"c\"\nc\"d\"\n{}\nxyz", 15},
      {"a short key line", "ke\nh\n\"c\"\na", 10},
      {"a long key line", "keyy", 4},
      {"a long key line, more", "keyy\nh\n\"c\"\na", 12},
      {"a command line of 4096", "key\nh\n" + name, std::nullopt},
      {"a command line of 4097", "key\nh\n" + name + "n", 4103},
      {"a member line of 4096", "key\nh\n\"c\"\nc" + name, std::nullopt},
      {"a member line of 4097", "key\nh\n\"c\"\nc" + name + "n", 4108},
      {"a NUL in the command line", std::string("key\nh\n\"c\0\"\na", 12), 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fw::wire::header_size(c.text, 3), c.size);
  }
}

}  // namespace
