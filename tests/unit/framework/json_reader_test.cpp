#include <gtest/gtest.h>

#include "framework/core/bridge_message.hpp"
#include "framework/core/json_reader.hpp"

namespace {

// The fast reader must give what the general reader gives, so argument
// taking sees the same values whichever transport carried a call.
TEST(JsonReader, AgreesWithTheGeneralReader) {
  const char* texts[] = {
      R"({"a":1,"b":-2,"c":1.5,"d":"x\u00e9\ud83d\ude00","e":[true,false,null],"f":{"g":{}}})",
      R"({"total":18446744073709551615,"neg":-9223372036854775808,"big":1e300,"z":0,"nz":-0.0})",
      R"({"k":1,"k":2})",
      R"([1,"two",[3]])",
      R"("text")",
      R"(  {"spaced" : [ 1 , 2 ] }  )",
  };
  for (const char* text : texts) {
    auto fast = fw::read_json(text);
    ASSERT_TRUE(fast) << text;
    EXPECT_EQ(*fast, fw::Json::parse(text)) << text;
    std::string copy = text;
    auto in_place = fw::read_json_in_place(copy);
    ASSERT_TRUE(in_place) << text;
    EXPECT_EQ(*in_place, *fast);
    EXPECT_EQ(copy, text);
  }
  for (const char* bad : {"", "{", R"({"a":})", "[1,]", "\"\xff\"", "nul"}) {
    EXPECT_FALSE(fw::read_json(bad)) << bad;
  }
}

TEST(JsonReader, RefusesHostileNesting) {
  std::string deep(100000, '[');
  deep += std::string(100000, ']');
  EXPECT_FALSE(fw::read_json(deep));
  std::string fine(200, '[');
  fine += std::string(200, ']');
  EXPECT_TRUE(fw::read_json(fine));
}

TEST(JsonReader, LargeMessagesReadInPlace) {
  std::string data(3 * 1024 * 1024, 'A');
  std::string body = R"({"cmd":"vorel_update_chunk","key":"k","href":"https://h/","args":{"data":")" + data + "\"}}";
  auto m = fw::wire::parse_message_in_place(body);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->command, "vorel_update_chunk");
  EXPECT_EQ(m->href, "https://h/");
  EXPECT_EQ(std::get<fw::Json>(m->args)["data"].get_ref<const std::string&>().size(), data.size());
}

}  // namespace
