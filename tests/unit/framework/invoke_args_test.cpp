/*
 * Builds calls with fixed arguments and compares what the typed readers give: a value, an absence
 * or the exact refusal text. Table rows go through a helper that turns each outcome into one
 * string, so a single comparison covers all three. Later tests read text without copying, take
 * several keys at once, and look at the answer side, where the call's answer object shows how
 * often and with what text it was settled. Refusals are compared whole, so a change of wording
 * fails here.
 */
#include <gtest/gtest.h>

#include "fakes.hpp"

namespace {

using fw::Json;

// One row: the arguments, the key to read and the reader to use. Text values in want keep their
// JSON quotes, which sets them apart from the bare word absent and from error texts.
struct ArgCase {
  const char* name;
  fw::Payload args;
  const char* key;
  const char* type;  // "text", "number", "u64", "bool"
  bool optional;
  const char* want;  // value as JSON text, "absent", or the error text
};

// Reads one key with the reader the row names and gives the outcome as text. The reader's type is
// a template argument, so the row's word has to be mapped to it by hand.
std::string take(const fw::Invoke& call, const ArgCase& c) {
  auto show = [](auto r) -> std::string {
    if (!r) return r.error();
    // Only the result of opt_arg holds an optional, so this test at compile time tells the two
    // kinds apart. For an optional, the first star opens the result and the second the optional
    // inside it.
    if constexpr (requires { r->has_value(); }) {
      if (!r->has_value()) return "absent";
      return Json(**r).dump();
    } else {
      // Dumping as JSON makes the type taken visible: the integer 2 read as a double prints as
      // 2.0, not 2.
      return Json(*r).dump();
    }
  };
  std::string type = c.type;
  if (type == "text") return c.optional ? show(call.opt_arg<std::string>(c.key)) : show(call.arg<std::string>(c.key));
  if (type == "number") return c.optional ? show(call.opt_arg<double>(c.key)) : show(call.arg<double>(c.key));
  if (type == "u64")
    return c.optional ? show(call.opt_arg<std::uint64_t>(c.key)) : show(call.arg<std::uint64_t>(c.key));
  // Any type word other than the three above is read as bool.
  return c.optional ? show(call.opt_arg<bool>(c.key)) : show(call.arg<bool>(c.key));
}

// For an optional key, null and missing both mean absent, but a value of the wrong type is still
// an error. For a required key, null and missing fail with different texts. A JSON array counts as
// having no keys, while a bytes payload refuses even optional keys.
TEST(InvokeArgs, TakesKeysByTheBridgeRules) {
  // A number accepts integers, but u64 accepts no fraction and no sign: 1.5 fails as a wrong type,
  // -1 as a wrong value. Its upper end is 18446744073709551615, which is 2**64 - 1 and must arrive
  // without passing through a double.
  const ArgCase cases[] = {
      {"text present", Json{{"text", "hi"}}, "text", "text", false, "\"hi\""},
      {"missing required", Json::object(), "text", "text", false,
       "invalid args `text` for command `tts_speak`: command tts_speak missing required key text"},
      {"null required", Json{{"text", nullptr}}, "text", "text", false,
       "invalid args `text` for command `tts_speak`: invalid type: null, expected a string"},
      {"number for text", Json{{"text", 5}}, "text", "text", false,
       "invalid args `text` for command `tts_speak`: invalid type: integer `5`, expected a string"},
      {"null optional is absent", Json{{"lang", nullptr}}, "lang", "text", true, "absent"},
      {"missing optional is absent", Json::object(), "lang", "text", true, "absent"},
      {"wrong optional type", Json{{"lang", true}}, "lang", "text", true,
       "invalid args `lang` for command `tts_speak`: invalid type: boolean `true`, expected a string"},
      {"integer as number", Json{{"rate", 2}}, "rate", "number", true, "2.0"},
      {"float as number", Json{{"rate", 1.5}}, "rate", "number", true, "1.5"},
      {"text as number", Json{{"rate", "fast"}}, "rate", "number", true,
       "invalid args `rate` for command `tts_speak`: invalid type: string \"fast\", expected f64"},
      {"u64 takes 0", Json{{"total", 0}}, "total", "u64", true, "0"},
      {"u64 takes the largest", Json::parse(R"({"total":18446744073709551615})"), "total", "u64", true,
       "18446744073709551615"},
      {"u64 refuses negative", Json{{"total", -1}}, "total", "u64", true,
       "invalid args `total` for command `tts_speak`: invalid value: integer `-1`, expected u64"},
      {"u64 refuses float", Json{{"total", 1.5}}, "total", "u64", true,
       "invalid args `total` for command `tts_speak`: invalid type: floating point `1.5`, expected u64"},
      {"not an object: key missing", Json::array({1, 2}), "text", "text", false,
       "invalid args `text` for command `tts_speak`: command tts_speak missing required key text"},
      {"bytes payload", fw::Bytes{{1, 2, 3}}, "text", "text", false,
       "invalid args `text` for command `tts_speak`: command tts_speak expected a value for key text but the IPC "
       "call used a bytes payload"},
      {"bytes payload, optional key too", fw::Bytes{{}}, "lang", "text", true,
       "invalid args `lang` for command `tts_speak`: command tts_speak expected a value for key lang but the IPC "
       "call used a bytes payload"},
  };
  for (const auto& c : cases) {
    // The command name given here appears in each refusal text of the table.
    auto call = fwtest::make_call("tts_speak", c.args);
    EXPECT_EQ(take(call.invoke, c), c.want) << c.name;
  }
}

TEST(Reply, SettlesOnceAndSurvivesBadUtf8) {
  auto call = fwtest::make_call("x", Json::object());
  fw::Invoke copy = call.invoke;
  // A strict JSON dump throws on the byte ff, so the reply has to put U+FFFD in its place to be
  // sent at all.
  call.invoke.resolve(Json(std::string("a\xff")));
  // The first settlement wins: this later reject must change neither the count, the success nor
  // the text.
  call.invoke.reject("late");
  EXPECT_EQ(call.answer->count(), 1);
  EXPECT_TRUE(call.answer->ok());
  EXPECT_EQ(call.answer->text(), "\"a\xEF\xBF\xBD\"");
}

}  // namespace

namespace {
TEST(InvokeArgs, TextViewReadsInPlaceWithTheSameRefusals) {
  auto ok = fwtest::make_call("vorel_update_chunk", fw::Json{{"data", "QUJD"}});
  auto view = ok.invoke.text_view("data");
  ASSERT_TRUE(view);
  EXPECT_EQ(*view, "QUJD");
  // Equal addresses prove that the view points into the string held by the call's args, so it is
  // valid only while those args live unchanged.
  EXPECT_EQ(view->data(), std::get<fw::Json>(ok.invoke.args)["data"].get_ref<const std::string&>().data());
  struct Case {
    fw::Payload args;
    const char* want;
  } cases[] = {
      {fw::Json::object(),
       "invalid args `data` for command `vorel_update_chunk`: command vorel_update_chunk missing required key data"},
      {fw::Json{{"data", 3}},
       "invalid args `data` for command `vorel_update_chunk`: invalid type: integer `3`, expected a string"},
      {fw::Bytes{},
       "invalid args `data` for command `vorel_update_chunk`: command vorel_update_chunk expected a value "
       "for key data but the IPC call used a bytes payload"},
  };
  for (const auto& c : cases) {
    auto call = fwtest::make_call("vorel_update_chunk", c.args);
    auto got = call.invoke.text_view("data");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), c.want);
  }
}
}  // namespace

namespace {
// Several keys at once: the values by each type's rule, or the first failing
// key's text even when a later key fails too.
TEST(InvokeArgs, TakeReadsKeysInOrderAndKeepsTheFirstFailure) {
  using Taken = std::tuple<std::string, std::optional<std::string>, std::optional<double>>;
  // The call ends with this lambda, so the result must own its text. A string_view taken here
  // would dangle once the lambda returned.
  auto take = [](const fw::Payload& args) {
    auto call = fwtest::make_call("tts_speak", args);
    return call.invoke.take<std::string, std::optional<std::string>, std::optional<double>>("text", "lang", "rate");
  };

  auto all = take(Json{{"text", "hi"}, {"lang", "de"}, {"rate", 2}});
  ASSERT_TRUE(all);
  EXPECT_EQ(*all, (Taken{"hi", "de", 2.0}));
  // A null lang and a missing rate both come back as nullopt, without failing the take.
  auto some = take(Json{{"text", "hi"}, {"lang", nullptr}});
  ASSERT_TRUE(some);
  EXPECT_EQ(*some, (Taken{"hi", std::nullopt, std::nullopt}));

  // Each row fails at a different position. In the middle one text reads well, then lang and rate
  // are both wrong, and the error must name lang.
  struct Case {
    const char* name;
    fw::Payload args;
    const char* want;
  } cases[] = {
      {"first key fails, later keys fail too", Json{{"lang", 1}, {"rate", "x"}},
       "invalid args `text` for command `tts_speak`: command tts_speak missing required key text"},
      {"middle key fails, last key fails too", Json{{"text", "hi"}, {"lang", 1}, {"rate", "x"}},
       "invalid args `lang` for command `tts_speak`: invalid type: integer `1`, expected a string"},
      {"last key fails", Json{{"text", "hi"}, {"rate", "x"}},
       "invalid args `rate` for command `tts_speak`: invalid type: string \"x\", expected f64"},
      {"bytes payload", fw::Bytes{{1}},
       "invalid args `text` for command `tts_speak`: command tts_speak expected a value for key text but the IPC "
       "call used a bytes payload"},
  };
  for (const auto& c : cases) {
    auto got = take(c.args);
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error(), c.want) << c.name;
  }
}

TEST(InvokeArgs, TakeReadsTextViewsInPlace) {
  // The call stays in scope to the end of the test, which keeps the view taken from it valid.
  auto call = fwtest::make_call("vorel_update_chunk", Json{{"data", "QUJD"}, {"total", 3}});
  auto taken = call.invoke.take<std::string_view, std::uint64_t>("data", "total");
  ASSERT_TRUE(taken);
  const auto& [data, total] = *taken;
  EXPECT_EQ(data.data(), std::get<Json>(call.invoke.args)["data"].get_ref<const std::string&>().data());
  EXPECT_EQ(total, 3u);
}

// Success without a value still settles the call, with JSON null. A failure sends its text as it
// is, without JSON quotes.
TEST(InvokeArgs, AnswerOfAnEmptyResultResolvesNull) {
  auto ok = fwtest::make_call("x", Json::object());
  ok.invoke.answer(base::Result<void>{});
  EXPECT_TRUE(ok.answer->ok());
  EXPECT_EQ(ok.answer->text(), "null");
  auto bad = fwtest::make_call("x", Json::object());
  bad.invoke.answer(base::Result<void>(base::fail("gone")));
  EXPECT_FALSE(bad.answer->ok());
  EXPECT_EQ(bad.answer->text(), "gone");
}
}  // namespace
