/*
 * Runs the speech commands against recorder scripts that stand in for `which` and `spd-say`, then
 * compares what was run, in which order and with which streams. A test installs the scripts it
 * needs, calls a handler through call(), and reads the log back through runs(). A successful speak
 * makes three runs: the lookup, a cancel, and the speech itself. The lookup and the cancel are in
 * the log when the handler answers, but the speech may still be starting, so tests that expect it
 * give runs() a count to wait for. The last three tests check the text, rate and language helpers
 * without starting any process.
 */
#include "src/main/speech.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fakes.hpp"
#include "scratch.hpp"
#include "src/main/commands.hpp"

namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// Recorders for `which` and `spd-say`: each run appends one JSON line with
// its program name, arguments and the targets of its standard streams.
// `which` succeeds exactly when an executable spd-say lies beside it.
constexpr const char* kRecorder = R"(#!/usr/bin/python3
import json, os, sys
here = os.path.dirname(os.path.abspath(__file__))
def target(n):
    try:
        return os.readlink('/proc/self/fd/%d' % n)
    except OSError:
        return None
prog = os.path.basename(sys.argv[0])
line = json.dumps({'prog': prog, 'argv': sys.argv[1:], 'fd': [target(0), target(1), target(2)]}) + '\n'
with open(os.path.join(here, 'calls.log'), 'a') as log:
    log.write(line)
if prog == 'which':
    tool = os.path.join(here, sys.argv[1])
    sys.exit(0 if os.access(tool, os.X_OK) else 1)
)";

// Reads the same /proc link as the recorder does, so the two strings can be compared directly. It
// throws if the descriptor is not open.
std::string fd_target(int fd) { return fs::read_symlink("/proc/self/fd/" + std::to_string(fd)).string(); }

// Points PATH and standard input at a scratch directory for one test. Both belong to the whole
// process, so tests of this class cannot run side by side on threads.
class Speech : public ::testing::Test {
 protected:
  void SetUp() override {
    // The scratch directory is the whole search path, so an installed spd-say of the machine is
    // never started. The recorder names its interpreter by absolute path and therefore still runs.
    env_.set("PATH", dir_.string());
    // A known standard input, to see that the children inherit it.
    stdin_file_ = dir_ / "stdin";
    // The file has to exist before it is opened read-only below.
    std::ofstream(stdin_file_).put('\n');
    // Keeps the runner's own standard input, which TearDown puts back.
    saved_stdin_ = ::dup(0);
    int fd = ::open(stdin_file_.c_str(), O_RDONLY);
    ::dup2(fd, 0);
    ::close(fd);
    // Noted here because the runner's output may be a terminal, a pipe or a file, and a child that
    // inherits it must report the same target.
    out_ = fd_target(1);
    err_ = fd_target(2);
  }
  void TearDown() override {
    ::dup2(saved_stdin_, 0);
    ::close(saved_stdin_);
  }

  void install(const std::string& name, fs::perms perms = fs::perms::owner_all) {
    fs::path p = dir_ / name;
    // The temporary stream closes at the end of this statement. Linux refuses to execute a file
    // that is still open for writing.
    std::ofstream(p) << kRecorder;
    fs::permissions(p, perms);
  }
  void install_both() {
    install("which");
    install("spd-say");
  }

  // One line of the log. The stream targets are Json rather than strings because the recorder
  // writes null for a stream it cannot resolve.
  struct Run {
    std::string prog;
    std::vector<std::string> argv;
    std::vector<Json> fd;
  };
  // The runs recorded so far, waiting until at least `count` are there.
  std::vector<Run> runs(std::size_t count = 0) {
    std::vector<Run> all;
    // Up to 2000 rounds of 5 ms, so about 10 s at the longest. With count 0 the first round
    // already ends the loop. On a timeout the shorter list is returned, and the caller's size
    // check reports it.
    for (int i = 0; i < 2000; ++i) {
      // Each round reads the whole log again, so results of the round before must go.
      all.clear();
      // A log that does not exist yet reads as empty text. rfind then gives npos, npos + 1 wraps
      // to 0, and no line is parsed.
      std::ifstream in(dir_ / "calls.log");
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // A recorder may be half-way through its line: read whole lines only.
      std::istringstream lines(text.substr(0, text.rfind('\n') + 1));
      for (std::string line; std::getline(lines, line);) {
        Json j = Json::parse(line);
        all.push_back({j["prog"], j["argv"].get<std::vector<std::string>>(), j["fd"].get<std::vector<Json>>()});
      }
      if (all.size() >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return all;
  }

  std::shared_ptr<fwtest::Answer> call(void (*handler)(fw::Invoke), const char* name, fw::Payload args) {
    auto c = fwtest::make_call(name, std::move(args));
    handler(std::move(c.invoke));
    // Checked right after the handler returns, so a handler must answer before returning, and
    // exactly once.
    EXPECT_EQ(c.answer->count(), 1);
    return c.answer;
  }
  std::shared_ptr<fwtest::Answer> speak(Json args) { return call(vorel::tts_speak, "tts_speak", std::move(args)); }

  // The standard streams a speech run must have.
  std::vector<Json> quiet() const { return {stdin_file_.string(), "/dev/null", "/dev/null"}; }
  // The cancel run keeps this process's output streams, unlike the lookup and the speech.
  std::vector<Json> inherited() const { return {stdin_file_.string(), out_, err_}; }

  vtest::ScratchDir scratch_{"vorel-speech"};
  vtest::EnvGuard env_;
  // Initialised from scratch_, so it must stay declared after it.
  fs::path dir_{scratch_.path()}, stdin_file_;
  int saved_stdin_ = -1;
  std::string out_, err_;
};

TEST_F(Speech, SpeakLooksUpCancelsThenSpeaks) {
  install_both();
  auto answer = speak({{"text", "hello"}});
  EXPECT_TRUE(answer->ok());
  EXPECT_EQ(answer->text(), "null");
  // Waits for three runs, as the speech process may write its line after the answer.
  auto r = runs(3);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].prog, "which");
  EXPECT_EQ(r[0].argv, std::vector<std::string>{"spd-say"});
  EXPECT_EQ(r[0].fd, quiet());
  EXPECT_EQ(r[1].prog, "spd-say");
  EXPECT_EQ(r[1].argv, std::vector<std::string>{"-C"});
  EXPECT_EQ(r[1].fd, inherited());
  EXPECT_EQ(r[2].prog, "spd-say");
  EXPECT_EQ(r[2].argv, (std::vector<std::string>{"-r", "0", "--", "hello"}));
  EXPECT_EQ(r[2].fd, quiet());
}

// The rate always comes first, then the optional language, then "--", which keeps a text such as
// "-n --help" from being read as options.
TEST_F(Speech, SpeakingArguments) {
  install_both();
  using V = std::vector<std::string>;
  const std::string emoji = "\U0001F600";
  std::string emoji400, emoji401;
  // Each emoji takes four bytes in UTF-8. 401 of them must shrink to 400, that is 1600 bytes, so
  // the limit counts characters and not bytes.
  for (int i = 0; i < 400; ++i) emoji400 += emoji;
  emoji401 = emoji400 + emoji;
  // A null language leaves out -l, but an empty one, or one that starts with a separator, still
  // passes -l with an empty value. Unknown keys are ignored, and blanks around the text are kept.
  const std::pair<Json, V> cases[] = {
      {{{"text", "salam"}, {"lang", "fa-IR"}}, {"-r", "0", "-l", "fa", "--", "salam"}},
      {{{"text", "x"}, {"lang", "pt_BR"}}, {"-r", "0", "-l", "pt", "--", "x"}},
      {{{"text", "x"}, {"lang", "en"}}, {"-r", "0", "-l", "en", "--", "x"}},
      {{{"text", "x"}, {"lang", ""}}, {"-r", "0", "-l", "", "--", "x"}},
      {{{"text", "x"}, {"lang", "-x"}}, {"-r", "0", "-l", "", "--", "x"}},
      {{{"text", "x"}, {"lang", nullptr}}, {"-r", "0", "--", "x"}},
      {{{"text", "x"}, {"rate", 1.5}}, {"-r", "50", "--", "x"}},
      {{{"text", "x"}, {"rate", 0}, {"lang", "de"}}, {"-r", "-90", "-l", "de", "--", "x"}},
      {{{"text", "x"}, {"rate", nullptr}}, {"-r", "0", "--", "x"}},
      {{{"text", "x"}, {"rate", 5}, {"unused", 1}}, {"-r", "100", "--", "x"}},
      {{{"text", "-n --help"}}, {"-r", "0", "--", "-n --help"}},
      {{{"text", "  lead and trail \n"}}, {"-r", "0", "--", "  lead and trail \n"}},
      {{{"text", std::string(401, 'a')}}, {"-r", "0", "--", std::string(400, 'a')}},
      {{{"text", emoji401}}, {"-r", "0", "--", emoji400}},
  };
  std::size_t seen = 0;
  for (const auto& [args, expected] : cases) {
    auto answer = speak(args);
    EXPECT_TRUE(answer->ok()) << args.dump() << answer->text();
    // The log grows across the cases by three runs each. Waiting for the full count before the
    // next case makes the last entry this case's speech.
    seen += 3;
    auto r = runs(seen);
    ASSERT_EQ(r.size(), seen);
    EXPECT_EQ(r.back().argv, expected) << args.dump();
  }
}

// Nothing waits for the first speech, so its line may land anywhere after its own cancel. The test
// therefore searches for the two entries it cares about instead of fixing all six positions.
TEST_F(Speech, TwoSpeaksInARowCancelBeforeTheSecond) {
  install_both();
  EXPECT_TRUE(speak({{"text", "first"}})->ok());
  EXPECT_TRUE(speak({{"text", "second"}})->ok());
  auto r = runs(6);
  ASSERT_EQ(r.size(), 6u);
  int second_cancel = -1, second_speak = -1, cancels = 0;
  for (int i = 0; i < 6; ++i) {
    // The counter rises only on cancel runs, because && skips it for other entries.
    if (r[i].argv == std::vector<std::string>{"-C"} && ++cancels == 2) second_cancel = i;
    if (!r[i].argv.empty() && r[i].argv.back() == "second") second_speak = i;
  }
  ASSERT_NE(second_cancel, -1);
  ASSERT_NE(second_speak, -1);
  EXPECT_LT(second_cancel, second_speak);
}

// No cancel is recorded either, so a blank text does not interrupt speech that is already running.
TEST_F(Speech, BlankTextRunsOnlyTheLookup) {
  install_both();
  for (const char* blank : {"", " ", " \t\r\n", "\u3000\u00a0\u2028"}) {
    auto answer = speak({{"text", blank}});
    EXPECT_TRUE(answer->ok());
    EXPECT_EQ(answer->text(), "null");
  }
  // Blank after the cut: 400 blanks then a letter.
  EXPECT_TRUE(speak({{"text", std::string(400, ' ') + "x"}})->ok());
  auto r = runs();
  // One lookup for each of the four blank texts and one for the long text, whose letter is cut off
  // before the blank test.
  ASSERT_EQ(r.size(), 5u);
  for (const auto& run : r) EXPECT_EQ(run.prog, "which");
}

TEST_F(Speech, NoBackend) {
  install("which");  // finds no spd-say
  // The blank text fails too, which shows that the lookup comes before the blank test.
  for (const char* text : {"hello", "   "}) {
    auto answer = speak({{"text", text}});
    EXPECT_FALSE(answer->ok());
    EXPECT_EQ(answer->text(), "no tts backend");
  }
  fs::remove(dir_ / "which");  // no `which` on the search path either
  EXPECT_EQ(speak({{"text", "hello"}})->text(), "no tts backend");
  // Only the two calls in the loop left a line; the third had no `which` to start.
  EXPECT_EQ(runs().size(), 2u);
}

TEST_F(Speech, NulByteIsRefusedAfterTheCancel) {
  install_both();
  // The lengths are given because a plain literal would end at its first NUL. "f\0a" has no
  // separator, so its NUL stays in the language that would be passed on.
  const Json cases[] = {
      {{"text", std::string("a\0b", 3)}},
      {{"text", "ab"}, {"lang", std::string("f\0a", 3)}},
  };
  std::size_t seen = 0;
  for (const auto& args : cases) {
    auto answer = speak(args);
    EXPECT_FALSE(answer->ok());
    EXPECT_EQ(answer->text(), "nul byte found in provided data");
    // The lookup and the cancel ran, but no speech was started.
    seen += 2;
    auto r = runs();
    ASSERT_EQ(r.size(), seen);
    EXPECT_EQ(r.back().argv, std::vector<std::string>{"-C"});
  }
  // A NUL in the part of the language tag that is dropped does no harm.
  EXPECT_TRUE(speak({{"text", "ab"}, {"lang", std::string("fa-\0", 4)}})->ok());
}

TEST_F(Speech, SpeakerThatCannotStartGivesTheSystemErrorText) {
  install("which");
  // A file without any execute bit cannot be started; Linux reports EACCES, which is error 13.
  install("spd-say", fs::perms::owner_read);  // `which` says yes, starting it fails
  fs::path which = dir_ / "which";
  // Let `which` accept a non-executable spd-say for this case.
  std::string script = std::string(kRecorder);
  // Replaces the seven characters of os.X_OK with a test for mere existence. replace() would throw
  // if the recorder no longer held that name. Rewriting the file keeps the execute permission
  // install() gave it.
  script.replace(script.find("os.X_OK"), 7, "os.F_OK");
  std::ofstream(which) << script;
  auto answer = speak({{"text", "hello"}});
  EXPECT_FALSE(answer->ok());
  EXPECT_EQ(answer->text(), "Permission denied (os error 13)");
}

TEST_F(Speech, ArgumentErrorsRunNothing) {
  install_both();
  // An absent text and a null text give different messages. A numeric string is not converted to a
  // rate.
  const std::pair<Json, std::string> cases[] = {
      {Json::object(), "invalid args `text` for command `tts_speak`: command tts_speak missing required key text"},
      {{{"text", nullptr}}, "invalid args `text` for command `tts_speak`: invalid type: null, expected a string"},
      {{{"text", "x"}, {"lang", 5}},
       "invalid args `lang` for command `tts_speak`: invalid type: integer `5`, expected a string"},
      {{{"text", "x"}, {"rate", "1.5"}},
       "invalid args `rate` for command `tts_speak`: invalid type: string \"1.5\", expected f64"},
  };
  for (const auto& [args, text] : cases) {
    auto answer = speak(args);
    EXPECT_FALSE(answer->ok());
    EXPECT_EQ(answer->text(), text);
  }
  // Arguments are checked before the lookup, so not even `which` was started.
  EXPECT_TRUE(runs().empty());
}

TEST_F(Speech, StopCancelsWhenTheToolIsThere) {
  install("which");
  // Without the tool, stopping still succeeds, unlike speaking, which reports that there is no
  // backend.
  auto none = call(vorel::tts_stop, "tts_stop", Json{{"anything", 1}});
  EXPECT_TRUE(none->ok());
  EXPECT_EQ(none->text(), "null");
  ASSERT_EQ(runs().size(), 1u);

  install("spd-say");
  auto stopped = call(vorel::tts_stop, "tts_stop", Json::object());
  EXPECT_EQ(stopped->text(), "null");
  auto r = runs();
  // One lookup from the first call, then a lookup and a cancel from the second.
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[1].prog, "which");
  EXPECT_EQ(r[1].fd, quiet());
  EXPECT_EQ(r[2].argv, std::vector<std::string>{"-C"});
  EXPECT_EQ(r[2].fd, inherited());
}

// The answer is probed once per process; this is the only test that asks.
TEST_F(Speech, AvailabilityIsProbedOnce) {
  install_both();
  auto first = call(vorel::tts_available, "tts_available", Json::object());
  EXPECT_EQ(first->text(), "true");
  fs::remove(dir_ / "spd-say");
  EXPECT_EQ(call(vorel::tts_available, "tts_available", Json::object())->text(), "true");
  // The second answer came from the kept result: a new lookup would have found no spd-say and
  // added a line.
  EXPECT_EQ(runs().size(), 1u);
  // The other commands look again.
  EXPECT_EQ(speak({{"text", "x"}})->text(), "no tts backend");
}

TEST(SpeechRate, ExamplesInThirtyTwoBitArithmetic) {
  // The number is (rate - 1) * 100, rounded and held between -90 and 100: 1.25 gives 25, 0 gives
  // -90 and 5 gives 100. As a 32-bit float 1.015 lies just below its decimal value, so the product
  // stays under 1.5 and gives 1, not 2. 1e300 does not fit such a float and must still end at the
  // limit.
  const std::pair<std::optional<double>, const char*> cases[] = {
      {std::nullopt, "0"}, {2, "100"},     {5, "100"},      {100, "100"}, {1.5, "50"},  {0.5, "-50"},   {0.1, "-90"},
      {0, "-90"},          {-1, "-90"},    {-1e300, "-90"}, {1.1, "10"},  {0.9, "-10"}, {1.015, "1"},   {1.005, "0"},
      {0.105, "-90"},      {1.995, "100"}, {1e300, "100"},  {1, "0"},     {1.25, "25"}, {0.255, "-75"},
  };
  for (const auto& [rate, n] : cases) EXPECT_EQ(vorel::speech_rate_number(rate), n) << rate.value_or(-999);
}

// The samples take two, three and four bytes per character. A cut by bytes would split one and
// leave invalid UTF-8.
TEST(SpeechText, CutCountsScalarValues) {
  const std::string e = "\u00e9", cjk = "\u4e2d", emoji = "\U0001F600";
  auto rep = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {rep("a", 400), rep("a", 400)},
      {rep("a", 401), rep("a", 400)},
      {rep(e, 401), rep(e, 400)},
      {rep(cjk, 399) + "ab", rep(cjk, 399) + "a"},
      {rep(emoji, 450), rep(emoji, 400)},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(vorel::cut_speech_text(in), out);
  // The second argument replaces the default limit of 400.
  EXPECT_EQ(vorel::cut_speech_text("abc", 0), "");
}

TEST(SpeechLanguage, PartBeforeTheFirstSeparator) {
  // Whichever of "-" and "_" comes first ends the language: "zh_Hant-TW" stops at "_",
  // "sr-Latn_RS" at "-". Without a separator the whole tag is kept.
  const std::pair<const char*, const char*> cases[] = {
      {"fa-IR", "fa"}, {"pt_BR", "pt"}, {"en", "en"},         {"", ""},
      {"-x", ""},      {"_x", ""},      {"zh_Hant-TW", "zh"}, {"sr-Latn_RS", "sr"},
  };
  for (const auto& [tag, p] : cases) EXPECT_EQ(vorel::speech_language(tag), p) << tag;
}

}  // namespace
