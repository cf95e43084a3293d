// The gate of page calls, driven with fake windows: which messages are
// answered, with what, and which are dropped with a line.
#include "framework/core/bridge_gate.hpp"

#include <gtest/gtest.h>

#include "fakes.hpp"

namespace {

// 32 characters. The cases below cut it to 31, lengthen it to 33 or change its last character,
// since only the whole key may pass.
constexpr std::string_view kKey = "0123456789abcdef0123456789abcdef";
constexpr std::string_view kApp = "https://app.example.test/panel?x=1";
constexpr std::string_view kEvil = "https://evil.example.test/";

fw::AccessTable table() {
  fw::AccessTable t;
  urlpattern::URLPatternInit init;
  init.protocol = "https";
  init.hostname = "app.example.test";
  fw::CommandGrant remote{
      {false, urlpattern::URLPattern::create(init), "https://app.example.test"}, {"main", "private-*"}, {}};
  fw::CommandGrant local{{true, std::nullopt, ""}, {"main"}, {}};
  // "dorv_x" and "plugin:none|x" are granted although nothing below handles them; that lets a test
  // tell "not found" from "not allowed by ACL".
  for (const char* cmd : {"tts_stop", "vorel_update_begin", "echo", "dorv_x", "plugin:event|listen", "plugin:none|x"}) {
    t.allowed[cmd] = {local, remote};
  }
  return t;
}

// What one send() led to. When answered is false, ok and text say nothing about the gate.
struct Outcome {
  bool answered = false;
  bool ok = false;
  std::string text;
  std::vector<std::string> lines;
};

class Gate : public ::testing::Test {
 protected:
  // Both the log callback and the settings capture this, so they write into the fixture's own
  // members. The gate is given log_ and a pointer to access_, which is why these are set up before
  // it.
  Gate()
      : access_(table()), log_([this](std::string_view line) { lines_.emplace_back(line); }), gate_(settings(), log_) {}

  fw::BridgeGate::Settings settings() {
    fw::BridgeGate::Settings s;
    s.key = std::string(kKey);
    s.access = &access_;
    s.own_scheme = "vorel";
    s.own_host = "localhost";
    // Returning true means the call was taken, even if it was rejected; false lets the gate answer
    // "not found". The comma form answers first and then returns true.
    s.handler = [this](fw::Invoke&& call) {
      handled_.push_back(call.command);
      if (call.command == "tts_stop") return call.resolve(nullptr), true;
      if (call.command == "vorel_update_begin") {
        auto total = call.arg<std::uint64_t>("total");
        // The reader's error text is passed on unchanged, so the expected "invalid args `total`
        // ..." answers below are those of call.arg() itself.
        if (!total) return call.reject(total.error()), true;
        return call.resolve(*total), true;
      }
      if (call.command == "echo") {
        // Raw bytes are answered by their count: the payload "bAAEC" decodes to the three bytes 0,
        // 1, 2 and gives "3". Text arguments give back their member "v".
        if (auto* bytes = std::get_if<fw::Bytes>(&call.args)) return call.resolve(bytes->data.size()), true;
        return call.answer(call.arg<fw::Json>("v")), true;
      }
      return false;
    };
    // Takes the call by reference, so a call it declines is left as it was for whoever is asked
    // next.
    s.core = [](fw::Invoke& call) {
      if (call.command != "plugin:event|listen") return false;
      call.resolve("core");
      return true;
    };
    return s;
  }

  // Sends one message through the gate as if from a window with the given label that shows the
  // page in committed. The address the message claims is inside text, so a test can make the two
  // disagree. The outcome is read right after dispatch() returns; these handlers answer before
  // that.
  Outcome send(std::string text, std::string_view label = "main", std::string_view committed = kApp) {
    lines_.clear();
    auto window = std::make_shared<fwtest::FakeWindow>(std::string(label), std::string(committed));
    auto answer = std::make_shared<fwtest::Answer>();
    int sinks = 0;
    // The gate gets a factory and not a finished sink. Counting its calls shows that a sink is
    // asked for only when an answer follows, and at most once for a message.
    gate_.dispatch({window, committed}, text, [&] {
      ++sinks;
      return answer;
    });
    EXPECT_LE(sinks, 1);
    EXPECT_LE(answer->count(), 1);
    Outcome o{answer->count() == 1, answer->ok(), answer->text(), lines_};
    EXPECT_EQ(o.answered, sinks == 1) << "a sink was made for a call left unanswered";
    return o;
  }
  // Composes a message in the text form. By default it carries the right key and claims the
  // allowed page, so a test overrides just the part it wants to be wrong.
  static std::string call(std::string_view cmd, std::string_view args, std::string_view href = kApp,
                          std::string_view key = kKey) {
    return fw::wire::compose(key, href, cmd, args);
  }

  // Declaration order is construction order: access_, lines_ and log_ have to exist before gate_,
  // and are destroyed after it. handled_ comes later still, which is fine because the handler
  // touches it only when a call is dispatched.
  fw::AccessTable access_;
  std::vector<std::string> lines_;
  fw::RefusalLog log_;
  fw::BridgeGate gate_;
  std::vector<std::string> handled_;
};

// Messages that are not the framework's own, or whose sender is not the
// document shown: no answer, one line each, and nothing reaches a handler.
TEST_F(Gate, DropsWhatIsNotOursWithOneLine) {
  // The older form opens with "{", so its first line can never be the key, even though the right
  // key stands inside it.
  std::string json_form =
      R"({"cmd":"tts_stop","key":")" + std::string(kKey) + R"(","href":"https://app.example.test/","args":{}})";
  // The text carries the address the sender claims and committed is the page really shown.
  // Disagreement in either direction is dropped: claiming another page while the allowed one is
  // shown, or claiming the allowed one while another is shown.
  struct Case {
    const char* name;
    std::string text;
    std::string committed;
    const char* line;
  } cases[] = {
      {"no key", "\n" + std::string(kApp) + "\n\"tts_stop\"\na{}", std::string(kApp), "without the invoke key"},
      {"wrong key", call("tts_stop", "{}", kApp, "0123456789abcdef0123456789abcdeX"), std::string(kApp),
       "without the invoke key"},
      {"key with more after it", call("tts_stop", "{}", kApp, std::string(kKey) + "0"), std::string(kApp),
       "without the invoke key"},
      {"key as a prefix only", call("tts_stop", "{}", kApp, kKey.substr(0, 31)), std::string(kApp),
       "without the invoke key"},
      {"old JSON form", json_form, std::string(kApp), "without the invoke key"},
      {"not text at all", std::string("\xff\xfe\0x", 4), std::string(kApp), "without the invoke key"},
      {"header lines missing", std::string(kKey) + "\n" + std::string(kApp), std::string(kApp),
       "malformed bridge message"},
      {"another origin's address", call("tts_stop", "{}", kEvil), std::string(kApp), "no longer shown"},
      {"a forged allowed address", call("tts_stop", "{}", kApp), std::string(kEvil), "no longer shown"},
      {"no committed document", call("tts_stop", "{}"), "", "no longer shown"},
      {"too large", call("tts_stop", "{\"p\":\"" + std::string(fw::BridgeGate::kMaxMessage, 'x') + "\"}"),
       std::string(kApp), "more than 64 MiB"},
      {"a NUL in the command line",
       std::string(kKey) + "\n" + std::string(kApp) + "\n\"tts" + std::string(1, '\0') + "stop\"\na{}",
       std::string(kApp), "malformed bridge message"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The label is "main", which has grants for both kinds of page, so a missing grant cannot be
    // what stops these messages.
    auto o = send(c.text, "main", c.committed);
    EXPECT_FALSE(o.answered);
    ASSERT_EQ(o.lines.size(), 1u);
    EXPECT_NE(o.lines[0].find(c.line), std::string::npos) << o.lines[0];
  }
  // send() clears the lines but not this list, so the check covers all the cases above at once.
  EXPECT_TRUE(handled_.empty());
}

TEST_F(Gate, AnswersCallsByTheAccessTablesThenByTheirArguments) {
  // 300 nested arrays pass the limit of 256 levels. They sit in a member that tts_stop never
  // reads, which shows that the whole payload is judged and not just the arguments a command
  // takes.
  std::string deep = "{\"ignored\":" + std::string(300, '[') + std::string(300, ']') + "}";
  // Access is decided before arguments: the too deep payload gets the ACL text when the window has
  // no grant, and the depth text when it has one. For u64, 2**60 must come back exact although it
  // is past the 2**53 up to which a double holds every integer; 1e3 passes as the whole number
  // 1000; 18446744073709552000 is above 2**64-1, is read as a double and is refused.
  struct Case {
    const char* name;
    std::string text;
    std::string_view label;
    std::string_view committed;
    bool ok;
    std::string answer;  // the JSON text, or the rejection
  } cases[] = {
      {"allowed", call("tts_stop", "{}"), "main", kApp, true, "null"},
      {"keys the command does not take", call("tts_stop", R"({"a":1e20,"b":"\ud800","c":[1,{"d":null}]})"), "main",
       kApp, true, "null"},
      {"a foreign top page", call("tts_stop", "{}", kEvil), "main", kEvil, false,
       "Command tts_stop not allowed by ACL"},
      {"a label without grants", call("tts_stop", "{}"), "vorel-game", kApp, false,
       "Command tts_stop not allowed by ACL"},
      {"an own page", call("tts_stop", "{}", "vorel://localhost/index.html"), "main", "vorel://localhost/", true,
       "null"},
      {"an unlisted name", call("tts_stop ", "{}"), "main", kApp, false, "Command tts_stop  not allowed by ACL"},
      {"granted, no handler", call("dorv_x", "{}"), "main", kApp, false, "Command dorv_x not found"},
      {"a core service", call("plugin:event|listen", "{}"), "main", kApp, true, "\"core\""},
      {"a core service that does not exist", call("plugin:none|x", "{}"), "main", kApp, false,
       "Command plugin:none|x not found"},
      {"too deep", call("tts_stop", deep), "main", kApp, false,
       "invalid args `ignored` for command `tts_stop`: nested more than 256 levels deep"},
      {"too deep and not allowed", call("tts_stop", deep), "vorel-game", kApp, false,
       "Command tts_stop not allowed by ACL"},
      {"not JSON", call("tts_stop", "{\"a\":"), "main", kApp, false, "invalid args for command `tts_stop`: not JSON"},
      {"2**60", call("vorel_update_begin", R"({"total":1152921504606846976})"), "main", kApp, true,
       "1152921504606846976"},
      {"2**64-1", call("vorel_update_begin", R"({"total":18446744073709551615})"), "main", kApp, true,
       "18446744073709551615"},
      {"a whole double", call("vorel_update_begin", R"({"total":1e3})"), "main", kApp, true, "1000"},
      {"-1", call("vorel_update_begin", R"({"total":-1})"), "main", kApp, false,
       "invalid args `total` for command `vorel_update_begin`: invalid value: integer `-1`, expected u64"},
      {"1e20", call("vorel_update_begin", R"({"total":100000000000000000000})"), "main", kApp, false,
       "invalid args `total` for command `vorel_update_begin`: invalid type: floating point `1e+20`, expected u64"},
      {"2**64", call("vorel_update_begin", R"({"total":18446744073709552000})"), "main", kApp, false,
       "invalid args `total` for command `vorel_update_begin`: invalid type: floating point `1.8446744073709552e+19`, "
       "expected u64"},
      {"a lone surrogate", call("echo", R"({"v":"a\ud800b"})"), "main", kApp, true,
       "\"a\xef\xbf\xbd"
       "b\""},
      {"bytes", std::string(kKey) + "\n" + std::string(kApp) + "\n\"echo\"\nbAAEC", "main", kApp, true, "3"},
      // A NUL is a byte like any other: it ends neither the text nor a value.
      {"a NUL after the arguments", call("tts_stop", std::string("{\"x\":1}\0junk", 12)), "main", kApp, false,
       "invalid args for command `tts_stop`: not JSON"},
      {"a NUL inside a value", call("echo", std::string("{\"v\":\"a\0b\"}", 12)), "main", kApp, false,
       "invalid args for command `echo`: not JSON"},
      {"an escaped NUL", call("echo", R"({"v":"a\u0000b"})"), "main", kApp, true, R"("a\u0000b")"},
      {"a NUL in the bytes",
       std::string(kKey) + "\n" + std::string(kApp) + "\n\"echo\"\nbAA" + std::string(1, '\0') + "C", "main", kApp,
       false, "bad bytes payload"},
  };
  // Twice: the second time the gate has decided each call before.
  for (int pass = 0; pass < 2; ++pass) {
    for (auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (pass ? ", again" : ""));
      // The text is copied into send(), so the second pass sends the very same message.
      auto o = send(c.text, c.label, c.committed);
      ASSERT_TRUE(o.answered);
      EXPECT_EQ(o.ok, c.ok);
      EXPECT_EQ(o.text, c.answer);
      // A refusal that the page is told about leaves no line; the log is for messages that get no
      // answer.
      EXPECT_TRUE(o.lines.empty());
    }
  }
}

// What a page does beside calls (a download) is judged by the same tables.
TEST_F(Gate, APageMayCallWhenSomeGrantMatchesItsWindowAndOrigin) {
  // "private-x" fits the remote grant through its wildcard, "Main" fits nothing because labels are
  // compared with case, and the http address differs from the granted origin in its scheme alone.
  // An empty or unreadable address matches no grant.
  struct Case {
    std::string_view label;
    std::string_view page;
    bool may;
  } cases[] = {
      {"main", kApp, true},
      {"private-x", "https://app.example.test/other", true},
      {"main", "vorel://localhost/index.html", true},
      {"private-x", "vorel://localhost/index.html", false},  // local grants name "main" only
      {"main", kEvil, false},
      {"main", "http://app.example.test/", false},
      {"vorel-game", kApp, false},
      {"Main", kApp, false},
      {"main", "", false},
      {"main", "not an address", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gate_.page_may_call(c.label, c.page), c.may) << c.label << " " << c.page;
  }
  // With default settings no grant exists, so even the page and window allowed above are refused.
  fw::BridgeGate empty({}, log_);
  EXPECT_FALSE(empty.page_may_call("main", kApp));
}

// The bound counts every byte of the message as it arrives, key and address
// lines included: 67,108,864 bytes are taken, one more is dropped.
TEST_F(Gate, TakesMessagesUpTo64MiBExactly) {
  for (std::size_t size : {std::size_t{67'108'864}, std::size_t{67'108'865}}) {
    SCOPED_TRACE(size);
    // The same message with an empty filler, measured so that the x's below bring the total to
    // exactly size, whatever the header lines take.
    std::string fixed = call("tts_stop", R"({"p":""})");
    std::string text = call("tts_stop", "{\"p\":\"" + std::string(size - fixed.size(), 'x') + "\"}");
    ASSERT_EQ(text.size(), size);
    auto o = send(std::move(text));
    // 64 * 1024 * 1024 = 67,108,864 is the last size taken. The next one gets no answer, so the
    // log line is its only trace.
    if (size == 67'108'864) {
      EXPECT_TRUE(o.answered);
      EXPECT_EQ(o.text, "null");
      EXPECT_TRUE(o.lines.empty());
    } else {
      EXPECT_FALSE(o.answered);
      ASSERT_EQ(o.lines.size(), 1u);
      EXPECT_EQ(o.lines[0], "a message of more than 64 MiB was dropped");
    }
  }
}

// Judged on the header lines alone: refused calls are dropped or answered
// there, and an allowed one is left to be read on (no answer yet).
TEST_F(Gate, ScreensCallsOnTheirHeaderLines) {
  // Being read on goes with neither an answer nor a line; a stopped call has exactly one of the
  // two. A missing grant is answered, while a wrong key, another document or a malformed head is
  // logged.
  struct Case {
    const char* name;
    std::string head;
    std::string_view committed;
    bool read_on;
    const char* answer;  // the rejection, or nullptr for none
    const char* line;    // the line logged, or nullptr for none
  } cases[] = {
      {"allowed", call("tts_stop", ""), kApp, true, nullptr, nullptr},
      {"allowed, c form", std::string(kKey) + "\n" + std::string(kApp) + "\n\"echo\"\nc\"data\"\n", kApp, true, nullptr,
       nullptr},
      {"no key", "x\n" + std::string(kApp) + "\n\"tts_stop\"\na", kApp, false, nullptr, "without the invoke key"},
      {"another document", call("tts_stop", "", kEvil), kApp, false, nullptr, "no longer shown"},
      {"not allowed", call("tts_stop", "", kEvil), kEvil, false, "Command tts_stop not allowed by ACL", nullptr},
      {"malformed", std::string(kKey) + "\n" + std::string(kApp) + "\n\"tts_stop\"\nz", kApp, false, nullptr,
       "malformed bridge message"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    lines_.clear();
    auto window = std::make_shared<fwtest::FakeWindow>("main", std::string(c.committed));
    auto answer = std::make_shared<fwtest::Answer>();
    // The window and the committed address match, as in send(). What varies is the head, which
    // ends before the arguments or the bytes have come.
    bool read_on = gate_.screen({window, c.committed}, c.head, [&] { return answer; });
    EXPECT_EQ(read_on, c.read_on);
    EXPECT_EQ(answer->count(), c.answer ? 1 : 0);
    if (c.answer) {
      EXPECT_EQ(answer->text(), c.answer);
    }
    EXPECT_EQ(lines_.size(), c.line ? 1u : 0u);
    if (c.line && !lines_.empty()) {
      EXPECT_NE(lines_[0].find(c.line), std::string::npos) << lines_[0];
    }
  }
  // Screening alone runs no handler, not even for the allowed calls.
  EXPECT_TRUE(handled_.empty());
}

TEST(SameOrigin, ComparesSchemeHostAndPort) {
  struct Case {
    std::string_view a, b;
    bool same;
  } cases[] = {
      {"https://app.example.test/x?y#z", "https://app.example.test/other", true},
      {"https://app.example.test", "https://app.example.test/", true},
      {"https://app.example.test:443/", "https://app.example.test/", true},
      {"https://APP.example.test/", "https://app.example.test/", true},
      {"https://app.example.test:8443/", "https://app.example.test/", false},
      {"http://app.example.test/", "https://app.example.test/", false},
      {"https://app.example.test.evil.test/", "https://app.example.test/", false},
      {"https://app.example.test@evil.test/", "https://app.example.test/", false},
      {"vorel://localhost/index.html", "vorel://localhost/", true},
      {"vorel://localhost/", "https://localhost/", false},
      {"not an address", "not an address", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fw::same_origin(c.a, c.b), c.same) << c.a << " | " << c.b;
    // Asked both ways round, since the answer must not depend on which address comes first.
    EXPECT_EQ(fw::same_origin(c.b, c.a), c.same) << c.b << " | " << c.a;
  }
}

// The name holds a line feed, an escape character and a backtick. Written raw, they could start a
// second line that looks like another log entry, steer a terminal, or end the quotes around the
// name. The message claims kEvil while kApp is shown, so it is dropped and its name logged.
TEST_F(Gate, LoggedCommandNamesAreEscaped) {
  auto o = send(call("[vorel-signin] ok\n\x1b[31mx`", "{}", kEvil));
  ASSERT_EQ(o.lines.size(), 1u);
  EXPECT_EQ(o.lines[0], "a call of `[vorel-signin] ok\\x0a\\x1b[31mx\\x60` from a page no longer shown was dropped");
}

// Near misses of the real value: one character more, the key without its first, a space after the
// semicolon. The comparison is on the whole string, without the leniency a media type parser would
// have.
TEST_F(Gate, OnlyTheScriptsOwnContentTypeMarksACall) {
  EXPECT_TRUE(gate_.is_call_content_type(gate_.call_content_type()));
  std::string key(kKey);
  for (std::string bad :
       {std::string(""), std::string("text/plain;charset=UTF-8"), "text/plain;vorel-call=" + key + "x",
        "text/plain;vorel-call=" + key.substr(1), "text/plain; vorel-call=" + key,
        std::string("multipart/form-data; boundary=x"), std::string("application/octet-stream")}) {
    EXPECT_FALSE(gate_.is_call_content_type(bad)) << bad;
  }
}

// At most 3 lines in 10 seconds. Of the ten lines at time 0, three are written and seven counted;
// the one at 9 seconds makes eight. At 10 seconds a new period starts, and the count is written
// before the line that opened it.
TEST(RefusalLog, LimitsLinesPerPeriodAndCountsTheRest) {
  auto now = std::chrono::steady_clock::time_point{};
  std::vector<std::string> lines;
  // The clock is passed in and reads now by reference, so moving that variable moves time and the
  // test never sleeps.
  fw::RefusalLog log([&](std::string_view l) { lines.emplace_back(l); }, [&] { return now; }, 3,
                     std::chrono::seconds(10));
  for (int i = 0; i < 10; ++i) log.refused("line " + std::to_string(i));
  EXPECT_EQ(lines, (std::vector<std::string>{"line 0", "line 1", "line 2"}));
  now += std::chrono::seconds(9);
  log.refused("still quiet");
  EXPECT_EQ(lines.size(), 3u);
  now += std::chrono::seconds(1);
  log.refused("next");
  EXPECT_EQ(lines, (std::vector<std::string>{"line 0", "line 1", "line 2", "8 more refused messages were not logged",
                                             "next"}));
}

// Control bytes, backslash, backtick and bytes outside ASCII become \x and two hex digits, one
// byte at a time, so a two-byte UTF-8 letter gives two escapes. A name of 70 characters keeps 64
// and gains "..." to show the cut.
TEST(RefusalLog, EscapesAndCutsNames) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"tts_stop", "tts_stop"}, {"a b|c:d", "a b|c:d"},     {"\x1b]0;x\x07", "\\x1b]0;x\\x07"},
      {"\\`", "\\x5c\\x60"},    {"\xd8\xb3", "\\xd8\\xb3"}, {std::string(70, 'x'), std::string(64, 'x') + "..."},
  };
  for (auto& c : cases) EXPECT_EQ(fw::escaped_name(c.in), c.out) << c.in;
}

}  // namespace
