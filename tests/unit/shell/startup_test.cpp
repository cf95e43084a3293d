/*
 * Checks the decisions taken while the program starts: which one-shot mode the arguments ask for,
 * which address to open, which environment flags to set, which language to use, and what script
 * and window address follow from these. Each decision is a function of the arguments or the
 * environment, so most cases are tables. The language cases change the variables of the whole test
 * process.
 */
#include "src/main/startup.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "src/main/own_page.hpp"
#include "src/main/setup.hpp"

namespace {

using vorel::OneShot;
const std::string kPanel(vorel::PANEL_URL);
const std::string kHost(vorel::settings::app_host);

// An argument counts only when it matches in full, case included. With both flags given the
// sign-in state wins, whichever comes first.
TEST(OneShotMode, MatchesWholeArgumentsAnywhere) {
  struct Case {
    std::vector<std::string> argv;
    OneShot want;
  } cases[] = {
      {{"shell"}, OneShot::None},
      {{"shell", "--vorel-signout", "--vorel-signin-state"}, OneShot::SigninState},
      {{"shell", "--vorel-signin-state", "--vorel-signout"}, OneShot::SigninState},
      {{"shell", "https://x/", "--vorel-signout"}, OneShot::Signout},
      {{"--vorel-signout"}, OneShot::Signout},  // the program name counts too
      {{"shell", "--VOREL-SIGNOUT"}, OneShot::None},
      {{"shell", "--vorel-signout=1"}, OneShot::None},
      {{"shell", "--vorel-signout "}, OneShot::None},
  };
  for (const auto& c : cases) EXPECT_EQ(vorel::one_shot_mode(c.argv), c.want) << c.argv.back();
}

// Only the first argument after the program name is looked at: a good address behind "x" is
// ignored. An accepted address is returned exactly as typed, with its surrounding blanks or
// capital scheme, and not in its parsed form.
TEST(StartAddress, AcceptsOnlyHttpsOnThePanelHost) {
  struct Case {
    std::vector<std::string> argv;
    std::string want;  // empty: PANEL_URL
  } cases[] = {
      {{"shell"}, ""},
      {{"shell", "https://" + kHost + "/other?q=1#f"}, "https://" + kHost + "/other?q=1#f"},
      {{"shell", "https://" + kHost + ":8443/"}, "https://" + kHost + ":8443/"},
      {{"shell", "https://user:pw@" + kHost + "/"}, "https://user:pw@" + kHost + "/"},
      {{"shell", "HTTPS://" + kHost + "/x"}, "HTTPS://" + kHost + "/x"},
      {{"shell", "  https://" + kHost + "/x  "}, "  https://" + kHost + "/x  "},
      {{"shell", "http://" + kHost + "/"}, ""},
      {{"shell", "https://sub." + kHost + "/"}, ""},
      {{"shell", "https://" + kHost + ".evil.test/"}, ""},
      {{"shell", "not a url"}, ""},
      {{"shell", "--vorel-signout=1"}, ""},
      {{"shell", "x", "https://" + kHost + "/"}, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vorel::choose_start_address(c.argv), c.want.empty() ? kPanel : c.want) << c.argv.back();
  }
}

TEST(EnvFlag, KeepsPresentValuesAndSetsAbsentOnes) {
  // A variable that is present but empty still counts as set and must stay empty.
  setenv("VOREL_TEST_FLAG_A", "", 1);
  setenv("VOREL_TEST_FLAG_B", "0", 1);
  unsetenv("VOREL_TEST_FLAG_C");
  for (const char* n : {"VOREL_TEST_FLAG_A", "VOREL_TEST_FLAG_B", "VOREL_TEST_FLAG_C"})
    vorel::set_env_flag_if_absent(n);
  EXPECT_STREQ(getenv("VOREL_TEST_FLAG_A"), "");
  EXPECT_STREQ(getenv("VOREL_TEST_FLAG_B"), "0");
  EXPECT_STREQ(getenv("VOREL_TEST_FLAG_C"), "1");
}

// The order is LC_ALL, LC_MESSAGES, LANG, and a value whose first piece is not two long is passed
// over: "C.UTF-8" gives "C", so LANG decides and the result is "fa". The last row shows that a
// quote can pass as part of a piece, so whoever writes the result into a script has to quote it.
TEST(BootLanguage, FirstTwoLetterPieceOfTheLocaleVariables) {
  struct Case {
    const char *lc_all, *lc_messages, *lang, *want;
  } cases[] = {
      {"C.UTF-8", nullptr, "fa_IR.UTF-8", "fa"}, {nullptr, "pt-BR", nullptr, "pt"}, {"de@euro", nullptr, nullptr, "de"},
      {nullptr, nullptr, "EN_us", "en"},         {"eng_US", nullptr, nullptr, ""},  {"POSIX", "C", nullptr, ""},
      {nullptr, nullptr, "\xff\xfe", ""},        {"\"x", nullptr, nullptr, "\"x"},
  };
  for (const auto& c : cases) {
    // A null entry removes the variable; otherwise a value from the row before, or from the
    // caller's environment, would decide the result.
    auto put = [](const char* name, const char* v) { v ? setenv(name, v, 1) : unsetenv(name); };
    put("LC_ALL", c.lc_all);
    put("LC_MESSAGES", c.lc_messages);
    put("LANG", c.lang);
    EXPECT_EQ(vorel::boot_language(), c.want);
  }
}

TEST(MainInitScript, PreambleQuotesTheStartAddressAndLanguage) {
  std::string script = vorel::main_init_script("https://h/\tx", "\"a");
  // The tab and the quote arrive escaped, so neither value can end its string literal early. Both
  // assignments stand at the very start, ahead of the rest of the script.
  EXPECT_TRUE(script.starts_with("window.__VL_PANEL_URL=\"https://h/\\tx\";\nwindow.__VL_BOOT_LANG=\"\\\"a\";\n"))
      << script.substr(0, 80);
  std::string empty = vorel::main_init_script("u", "");
  EXPECT_NE(empty.find("window.__VL_BOOT_LANG=\"\";\n"), std::string::npos);
}

// The test is on the text's beginning as written, so capitals, or a text too short to hold the
// prefix, lead to the built-in page. A web address is passed on in its parsed form, with the blank
// as %20.
TEST(MainWindowAddress, WebAddressOnlyForLowerCaseHttp) {
  auto web = vorel::main_window_address("https://" + kHost + "/a b");
  ASSERT_TRUE(std::holds_alternative<std::string>(web));
  EXPECT_EQ(std::get<std::string>(web), "https://" + kHost + "/a%20b");
  EXPECT_TRUE(std::holds_alternative<fw::AppPage>(vorel::main_window_address("HTTPS://" + kHost + "/")));
  EXPECT_TRUE(std::holds_alternative<fw::AppPage>(vorel::main_window_address("htt")));
  // A text that begins like a web address but does not parse ends the process; gtest runs this
  // statement in a child process, so the suite goes on.
  EXPECT_DEATH(vorel::main_window_address("http://[::1"), "invalid start address");
}

}  // namespace
