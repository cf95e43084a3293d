#include <gtest/gtest.h>

#include "framework/core/bridge_message.hpp"

namespace {

TEST(BridgeMessage, ParsesCallsAndRefusesMalformedOnes) {
  auto m = fw::wire::parse_message(R"({"cmd":"tts_stop","key":"k","args":{"a":1}})");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->command, "tts_stop");
  EXPECT_EQ(m->key, "k");
  EXPECT_EQ(std::get<fw::Json>(m->args)["a"], 1);

  auto bytes = fw::wire::parse_message(R"({"cmd":"c","key":"k","bytes":"AAEC/w=="})");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::get<fw::Bytes>(bytes->args).data, (std::vector<std::uint8_t>{0, 1, 2, 255}));

  auto no_args = fw::wire::parse_message(R"({"cmd":"c","key":"k"})");
  ASSERT_TRUE(no_args);
  EXPECT_TRUE(std::get<fw::Json>(no_args->args).is_object());

  for (const char* bad : {"", "[]", "{", R"({"cmd":1,"key":"k"})", R"({"cmd":"c"})", R"({"cmd":"c","key":"k","bytes":"**"})",
                          R"({"cmd":"c","key":"k","bytes":3})"}) {
    EXPECT_FALSE(fw::wire::parse_message(bad)) << bad;
  }
}

TEST(BridgeMessage, EnvelopesQuoteErrorTexts) {
  EXPECT_EQ(fw::wire::ok_envelope("null"), R"({"ok":true,"v":null})");
  EXPECT_EQ(fw::wire::error_envelope("Command \"x\" not found"), R"({"ok":false,"e":"Command \"x\" not found"})");
}

}  // namespace
