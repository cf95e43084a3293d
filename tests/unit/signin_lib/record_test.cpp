/*
 * Checks how the shared sign-in record is read, written and made. parse_shared_record takes JSON
 * text and gives a full record or nothing, shared_record_to_json writes one fixed form, and
 * new_shared_record builds a record from a user id and a token, stamped with now_millis. The
 * reader accepts more forms than the writer makes, so the tables try odd input and the round trips
 * tie both sides together. Reader and maker share the same limits on length and characters.
 */
#include "shared-signin/record.hpp"

#include <gtest/gtest.h>

using namespace shared_signin;

namespace {

const std::string kToken = "abcdefghijklmnop";  // 16 bytes

// Reading is all or nothing: one bad field gives no record at all, and the reader does not say
// which field it was.
struct ReadCase {
  const char* name;
  std::string text;
  std::optional<SharedRecord> expected;  // nullopt: no record
};

class RecordReader : public ::testing::TestWithParam<ReadCase> {};

TEST_P(RecordReader, ReadsByTheRules) {
  const auto& c = GetParam();
  // The text is printed on failure because many rows differ by a single character.
  EXPECT_EQ(parse_shared_record(c.text), c.expected) << c.text;
}

// The version is fixed at 1, the only one the reader accepts. A time of 0 in the table mostly
// stands for an input without updated_at.
SharedRecord rec(std::string user, std::string token, std::int64_t at) { return {1, user, token, at}; }

// The token with its JSON quotes, ready to be put into a text. It has to stay below kToken, since
// objects of one file are initialized from top to bottom.
const std::string T = "\"" + kToken + "\"";

// Limits are tried on both sides: 64 and 65 bytes for the user id, 4096 and 4097 for the token.
// Only updated_at may be missing, yet null or 1.5 there is an error and not a default. It covers
// all of int64, and one step past either end is refused instead of wrapping round. The version has
// to be the integer 1: 256, 1.0 and "1" fail. Around the value only blank, tab, CR and LF are
// allowed, so a byte order mark or a no-break space gives no record.
INSTANTIATE_TEST_SUITE_P(
    Table, RecordReader,
    ::testing::Values(
        ReadCase{"written_form", "{\"v\":1,\"user_id\":\"abc\",\"refresh_token\":" + T + ",\"updated_at\":5}",
                 rec("abc", kToken, 5)},
        ReadCase{"any_order_unknown_keys",
                 "{\"updated_at\":5,\"refresh_token\":" + T + ",\"user_id\":\"abc\",\"v\":1,\"extra\":[1,2]}",
                 rec("abc", kToken, 5)},
        ReadCase{"unknown_nested_value_skipped",
                 "{\"x\":{\"v\":2,\"y\":[{\"z\":null}]},\"v\":1,\"user_id\":\"abc\",\"refresh_token\":" + T + "}",
                 rec("abc", kToken, 0)},
        ReadCase{"missing_updated_at", "{\"v\":1,\"user_id\":\"abc\",\"refresh_token\":" + T + "}",
                 rec("abc", kToken, 0)},
        ReadCase{"missing_v", "{\"user_id\":\"abc\",\"refresh_token\":" + T + "}", std::nullopt},
        ReadCase{"missing_user_id", "{\"v\":1,\"refresh_token\":" + T + "}", std::nullopt},
        ReadCase{"missing_token", "{\"v\":1,\"user_id\":\"abc\"}", std::nullopt},
        ReadCase{"duplicate_key", "{\"v\":1,\"v\":1,\"user_id\":\"abc\",\"refresh_token\":" + T + "}", std::nullopt},
        ReadCase{"duplicate_unknown_key", "{\"v\":1,\"x\":1,\"x\":2,\"user_id\":\"abc\",\"refresh_token\":" + T + "}",
                 std::nullopt},
        ReadCase{"escaped_key_names", "{\"\\u0076\":1,\"user_\\u0069d\":\"abc\",\"refresh_token\":" + T + "}",
                 rec("abc", kToken, 0)},
        ReadCase{"array_three", "[1,\"abc\"," + T + "]", rec("abc", kToken, 0)},
        ReadCase{"array_four", "[1,\"abc\"," + T + ",-42]", rec("abc", kToken, -42)},
        ReadCase{"array_two", "[1,\"abc\"]", std::nullopt},
        ReadCase{"array_five", "[1,\"abc\"," + T + ",5,6]", std::nullopt},
        ReadCase{"array_wrong_type", "[1,\"abc\"," + T + ",\"5\"]", std::nullopt},
        ReadCase{"v_2", "{\"v\":2,\"user_id\":\"abc\",\"refresh_token\":" + T + "}", std::nullopt},
        ReadCase{"v_256", "{\"v\":256,\"user_id\":\"abc\",\"refresh_token\":" + T + "}", std::nullopt},
        ReadCase{"v_negative", "{\"v\":-1,\"user_id\":\"abc\",\"refresh_token\":" + T + "}", std::nullopt},
        ReadCase{"v_fraction", "{\"v\":1.0,\"user_id\":\"abc\",\"refresh_token\":" + T + "}", std::nullopt},
        ReadCase{"v_string", "{\"v\":\"1\",\"user_id\":\"abc\",\"refresh_token\":" + T + "}", std::nullopt},
        ReadCase{"user_id_number", "{\"v\":1,\"user_id\":7,\"refresh_token\":" + T + "}", std::nullopt},
        ReadCase{"updated_at_null", "{\"v\":1,\"user_id\":\"abc\",\"refresh_token\":" + T + ",\"updated_at\":null}",
                 std::nullopt},
        ReadCase{"updated_at_fraction", "{\"v\":1,\"user_id\":\"abc\",\"refresh_token\":" + T + ",\"updated_at\":1.5}",
                 std::nullopt},
        ReadCase{"updated_at_min",
                 "{\"v\":1,\"user_id\":\"abc\",\"refresh_token\":" + T + ",\"updated_at\":-9223372036854775808}",
                 rec("abc", kToken, INT64_MIN)},
        ReadCase{"updated_at_max",
                 "{\"v\":1,\"user_id\":\"abc\",\"refresh_token\":" + T + ",\"updated_at\":9223372036854775807}",
                 rec("abc", kToken, INT64_MAX)},
        ReadCase{"updated_at_over_max",
                 "{\"v\":1,\"user_id\":\"abc\",\"refresh_token\":" + T + ",\"updated_at\":9223372036854775808}",
                 std::nullopt},
        ReadCase{"updated_at_under_min",
                 "{\"v\":1,\"user_id\":\"abc\",\"refresh_token\":" + T + ",\"updated_at\":-9223372036854775809}",
                 std::nullopt},
        ReadCase{"user_id_65", "{\"v\":1,\"user_id\":\"" + std::string(65, 'a') + "\",\"refresh_token\":" + T + "}",
                 std::nullopt},
        ReadCase{"user_id_64", "{\"v\":1,\"user_id\":\"" + std::string(64, 'a') + "\",\"refresh_token\":" + T + "}",
                 rec(std::string(64, 'a'), kToken, 0)},
        ReadCase{"user_id_empty", "{\"v\":1,\"user_id\":\"\",\"refresh_token\":" + T + "}", std::nullopt},
        ReadCase{"user_id_dot", "{\"v\":1,\"user_id\":\"a.b\",\"refresh_token\":" + T + "}", std::nullopt},
        ReadCase{"user_id_all_chars", "{\"v\":1,\"user_id\":\"AZaz09_-\",\"refresh_token\":" + T + "}",
                 rec("AZaz09_-", kToken, 0)},
        ReadCase{"token_15", "{\"v\":1,\"user_id\":\"abc\",\"refresh_token\":\"" + std::string(15, 't') + "\"}",
                 std::nullopt},
        ReadCase{"token_4096", "{\"v\":1,\"user_id\":\"abc\",\"refresh_token\":\"" + std::string(4096, 't') + "\"}",
                 rec("abc", std::string(4096, 't'), 0)},
        ReadCase{"token_4097", "{\"v\":1,\"user_id\":\"abc\",\"refresh_token\":\"" + std::string(4097, 't') + "\"}",
                 std::nullopt},
        ReadCase{"token_blank", "{\"v\":1,\"user_id\":\"abc\",\"refresh_token\":\"abcdefgh ijklmnop\"}", std::nullopt},
        ReadCase{"token_percent", "{\"v\":1,\"user_id\":\"abc\",\"refresh_token\":\"abcdefgh%ijklmnop\"}",
                 std::nullopt},
        ReadCase{"token_all_chars", "{\"v\":1,\"user_id\":\"abc\",\"refresh_token\":\"AZaz09+-./=_~\\/xyz\"}",
                 rec("abc", "AZaz09+-./=_~/xyz", 0)},
        ReadCase{"white_space_around", " \t\r\n{ \"v\" : 1 ,\n\"user_id\":\"abc\",\"refresh_token\":" + T + " }\n\n",
                 rec("abc", kToken, 0)},
        ReadCase{"trailing_x", "{\"v\":1,\"user_id\":\"abc\",\"refresh_token\":" + T + "}x", std::nullopt},
        ReadCase{"two_values", "{\"v\":1,\"user_id\":\"abc\",\"refresh_token\":" + T + "}{}", std::nullopt},
        ReadCase{"trailing_nbsp", "{\"v\":1,\"user_id\":\"abc\",\"refresh_token\":" + T + "}\xC2\xA0", std::nullopt},
        ReadCase{"byte_order_mark", "\xEF\xBB\xBF{\"v\":1,\"user_id\":\"abc\",\"refresh_token\":" + T + "}",
                 std::nullopt},
        ReadCase{"truncated", "{\"v\":1,\"user_id\":\"abc\",\"refresh_token\":" + T, std::nullopt},
        ReadCase{"not_utf8", "{\"v\":1,\"user_id\":\"ab\xff\",\"refresh_token\":" + T + "}", std::nullopt},
        ReadCase{"bare_string", "\"abc\"", std::nullopt}, ReadCase{"empty_text", "", std::nullopt},
        ReadCase{"null", "null", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The text is compared byte for byte, so key order and the lack of blanks are part of the format.
// A sorted JSON object would not do, as it would start with refresh_token.
TEST(RecordWriter, WritesTheFixedKeyOrderCompactly) {
  SharedRecord r{1, "user_1", kToken, -17};
  EXPECT_EQ(shared_record_to_json(r),
            "{\"v\":1,\"user_id\":\"user_1\",\"refresh_token\":\"abcdefghijklmnop\",\"updated_at\":-17}");
}

TEST(RecordWriter, EscapesTextsThatNeedIt) {
  SharedRecord r{1, "a\"b\\c\n\x01", kToken, 0};
  EXPECT_EQ(shared_record_to_json(r),
            "{\"v\":1,\"user_id\":\"a\\\"b\\\\c\\n\\u0001\",\"refresh_token\":\"abcdefghijklmnop\",\"updated_at\":0}");
  // Read back with decode_shared_record, which returns the record in spite of its user id.
  // parse_shared_record accepts only letters, digits, "_" and "-" there.
  auto back = decode_shared_record(shared_record_to_json(r));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, r);
}

TEST(RecordWriter, RoundTripsThroughTheReader) {
  for (std::int64_t at : {std::int64_t{0}, std::int64_t{1735689600123}, INT64_MIN, INT64_MAX}) {
    // User id and token both have their greatest allowed length, so the largest valid record is
    // shown to survive writing and reading, at both ends of the time range too.
    SharedRecord r{1, std::string(64, 'Z'), std::string(4096, '~'), at};
    EXPECT_EQ(parse_shared_record(shared_record_to_json(r)), r);
  }
}

struct NewCase {
  const char* name;
  std::string user_id;
  std::string token;
  bool made;
};

class NewRecord : public ::testing::TestWithParam<NewCase> {};

TEST_P(NewRecord, ChecksBothTexts) {
  const auto& c = GetParam();
  // The clock is read before and after the call, as the exact stamp cannot be known; updated_at
  // has to lie between the two.
  std::int64_t before = now_millis();
  auto r = new_shared_record(c.user_id, c.token);
  std::int64_t after = now_millis();
  // An ASSERT, since the lines below use the record. Rows that expect a refusal are done at the
  // return after it.
  ASSERT_EQ(r.has_value(), c.made);
  if (!r) return;
  EXPECT_EQ(r->v, 1);
  EXPECT_EQ(r->user_id, c.user_id);
  EXPECT_EQ(r->refresh_token, c.token);
  EXPECT_GE(r->updated_at, before);
  EXPECT_LE(r->updated_at, after);
}

// The refused rows are one step outside a limit or have one wrong character. kToken + "!" is 17
// bytes long, so its length is fine and only the "!" can be the cause.
INSTANTIATE_TEST_SUITE_P(Table, NewRecord,
                         ::testing::Values(NewCase{"valid", "u-1_x", kToken, true},
                                           NewCase{"empty_user", "", kToken, false},
                                           NewCase{"user_65", std::string(65, 'u'), kToken, false},
                                           NewCase{"user_bad_char", "u@x", kToken, false},
                                           NewCase{"token_15", "u", std::string(15, 't'), false},
                                           NewCase{"token_4097", "u", std::string(4097, 't'), false},
                                           NewCase{"token_bad_char", "u", kToken + "!", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Checks characters only: the accepted text has 13 bytes, fewer than a record's token needs.
// Length has to be checked separately.
TEST(TokenChars, AcceptsOnlyTheTokenAlphabet) {
  EXPECT_TRUE(valid_token_chars(""));
  EXPECT_TRUE(valid_token_chars("AZaz09+-./=_~"));
  // The bad character comes after two good ones, so a check that stops at the first byte would be
  // caught. The last entry is a single NUL byte, made by count because a literal would be taken as
  // empty.
  for (std::string bad : std::vector<std::string>{" ", "%", "\"", "\\", ",", "\xC3\xA9", std::string(1, '\0')})
    EXPECT_FALSE(valid_token_chars("ab" + bad)) << bad;
}

// Both bounds are cut to whole milliseconds in the same way as a millisecond count, so all three
// values may be equal and the checks have to allow that.
TEST(NowMillis, FollowsTheWallClock) {
  auto before =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  auto now = now_millis();
  auto after =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  EXPECT_GE(now, before);
  EXPECT_LE(now, after);
}

}  // namespace
