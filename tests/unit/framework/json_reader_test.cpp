/*
 * Checks the bridge's JSON reader against the general parser and against the values a page meant
 * when it wrote the text. Both entry points are covered: one reads a text it leaves alone, the
 * other reads inside a caller's buffer and must hand that buffer back unchanged. Further tests
 * cover malformed text, the depth bound, a message of several megabytes, and the search for the
 * member that broke the bound.
 */
#include "framework/core/json_reader.hpp"

#include <gtest/gtest.h>

#include "framework/core/bridge_message.hpp"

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
  // The bad texts include an empty one, a trailing comma, a string holding a byte that is not
  // UTF-8 and a literal cut short.
  for (const char* bad : {"", "{", R"({"a":})", "[1,]", "\"\xff\"", "nul"}) {
    EXPECT_FALSE(fw::read_json(bad)) << bad;
  }
}

// The brackets are balanced in both texts, so depth alone decides: 200 levels must read and 100000
// must be refused.
TEST(JsonReader, RefusesHostileNesting) {
  std::string deep(100000, '[');
  deep += std::string(100000, ']');
  EXPECT_FALSE(fw::read_json(deep));
  std::string fine(200, '[');
  fine += std::string(200, ']');
  EXPECT_TRUE(fw::read_json(fine));
}

TEST(JsonReader, LargeMessagesReadInPlace) {
  // The 3 MiB value goes through compose and parse_message, and comparing sizes at the end shows
  // that none of it was cut.
  std::string data(3 * 1024 * 1024, 'A');
  std::string body = fw::wire::compose("k", "https://h/", "vorel_update_chunk", R"({"data":")" + data + "\"}");
  auto m = fw::wire::parse_message(body);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->command, "vorel_update_chunk");
  EXPECT_EQ(m->href, "https://h/");
  EXPECT_EQ(std::get<fw::Json>(m->args)["data"].get_ref<const std::string&>().size(), data.size());
}

// What the page's JSON.stringify writes always reads, with one meaning.
TEST(JsonReader, ValuesMeanWhatJsonStringifyWrote) {
  struct Case {
    const char* text;
    fw::Json want;
  } cases[] = {
      {"100000000000000000000", fw::Json(1e20)},                   // 1e20
      {"18446744073709552000", fw::Json(18446744073709551616.0)},  // 2**64
      {"-10000000000000000000", fw::Json(-1e19)},
      {"1152921504606846976", fw::Json(std::uint64_t{1152921504606846976u})},  // 2**60
      {"1e3", fw::Json(std::uint64_t{1000})},
      {"9.5e18", fw::Json(std::uint64_t{9500000000000000000u})},
      {"-2.0", fw::Json(std::int64_t{-2})},
      {"1.5", fw::Json(1.5)},
      {"1e+21", fw::Json(1e21)},
      {R"("\ud800")", fw::Json("\xef\xbf\xbd")},
      {R"("a\udc00b\ud83d\ude00")", fw::Json("a\xef\xbf\xbd"
                                             "b\xf0\x9f\x98\x80")},
      {R"("\\ud800")", fw::Json("\\ud800")},
      {R"(["\ud83d",1e20])", fw::Json::array({"\xef\xbf\xbd", 1e20})},
  };
  for (auto& c : cases) {
    auto got = fw::read_json(c.text);
    ASSERT_TRUE(got) << c.text << ": " << got.error();
    // Json compares 1000 and 1000.0 as equal, so the kind of number is checked separately. Whole
    // values that fit 64 bits become integers (1e3 is 1000), while 2**64 and beyond stay floating
    // point.
    EXPECT_EQ(got->is_number_float(), c.want.is_number_float()) << c.text;
    EXPECT_EQ(*got, c.want) << c.text;
    // The leading x makes the offset count: a read from 0 would meet text that is not JSON.
    std::string copy = std::string("x") + c.text;
    auto in_place = fw::read_json_in_place(copy, 1);
    ASSERT_TRUE(in_place) << c.text;
    EXPECT_EQ(*in_place, c.want) << c.text;
    EXPECT_EQ(copy, std::string("x") + c.text);
  }
  // The slow way keeps the depth bound too.
  std::string deep = "[1e20," + std::string(300, '[') + std::string(301, ']');
  // The text is well formed and 301 levels deep, one bracket before 1e20 and 300 after it, so only
  // the bound can refuse it.
  EXPECT_EQ(fw::read_json(deep).error(), fw::kTooDeep);
}

// With a bound of 3, the outer object is level 1, so "a":[[1]] just fits. The outermost member is
// named, nullopt means nothing is too deep, and an empty name means the excess lies in no member.
// Brackets inside strings do not count.
TEST(JsonReader, FindsTheMemberThatNestsTooDeeply) {
  struct Case {
    std::string text;
    std::optional<std::string> want;
  } cases[] = {
      {R"({"a":[[1]],"b":"[[[[["})", std::nullopt},
      {R"({"a":1,"b\"q":[[[[[]]]]]})", "b\"q"},
      {R"({"a":{"x":[[[[]]]]}})", "a"},
      {"[[[[[[", ""},
      {R"({"s":"{{{{{{","t" : [[[[]]]]})", "t"},
  };
  for (auto& c : cases) EXPECT_EQ(fw::too_deep_member(c.text, 3), c.want) << c.text;
}

}  // namespace
