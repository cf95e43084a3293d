/*
 * Exercises the panel title at three levels: the choice made from the process environment, the
 * test of a single locale tag, and the pick between two given names. The environment cases go
 * through a guard that lives for one table row, so that no row sees the variables of another. The
 * other two tests pass their input as arguments and do not set the environment.
 */
#include "src/main/title.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "scratch.hpp"
#include "vorel/settings.hpp"

namespace {

// LocaleEnv handles these names alone: a variable used in a table row but absent here would be
// silently left out of the case.
const char* const kVars[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

// Sets exactly the given locale variables for one case; the guard puts the
// process environment back afterwards.
class LocaleEnv : public vtest::EnvGuard {
 public:
  explicit LocaleEnv(const std::map<std::string, std::string>& values) {
    for (const char* name : kVars) {
      // Absent and empty stay distinct: a name missing from the map is passed on as nullopt, while
      // {"LC_ALL", ""} passes an empty string.
      auto it = values.find(name);
      set(name, it == values.end() ? std::nullopt : std::optional<std::string>(it->second));
    }
  }
};

struct TitleCase {
  const char* what;
  std::map<std::string, std::string> env;
  bool persian;
};

TEST(PanelTitle, FollowsTheLocaleVariables) {
  // The first non-blank value of LC_ALL, LC_MESSAGES and LANG gives the locale; LANGUAGE overrides
  // it only when that locale is set and is neither C nor POSIX. So LANG=en_US with LANGUAGE=fa:en
  // expects Persian, yet LANGUAGE=fa alone does not.
  const TitleCase cases[] = {
      {"nothing set", {}, false},
      {"LANG fa_IR.UTF-8", {{"LANG", "fa_IR.UTF-8"}}, true},
      {"upper-case subtag", {{"LANG", "FA_ir"}}, true},
      {"modifier", {{"LANG", "fa@latin"}}, true},
      {"hyphen region", {{"LANG", "fa-IR"}}, true},
      {"pes", {{"LANG", "pes"}}, true},
      {"prs_AF", {{"LANG", "prs_AF"}}, true},
      {"fas", {{"LANG", "fas"}}, true},
      {"per", {{"LANG", "per"}}, true},
      {"far", {{"LANG", "far"}}, false},
      {"fa0", {{"LANG", "fa0"}}, false},
      {"LC_ALL first", {{"LC_ALL", "en_US.UTF-8"}, {"LANG", "fa_IR"}}, false},
      {"blank LC_ALL passed over", {{"LC_ALL", " \t"}, {"LC_MESSAGES", "fa_IR"}, {"LANG", "en_US"}}, true},
      {"empty LC_ALL passed over", {{"LC_ALL", ""}, {"LC_MESSAGES", "fa_IR"}, {"LANG", "en_US"}}, true},
      {"C.UTF-8 ignores LANGUAGE", {{"LANG", "C.UTF-8"}, {"LANGUAGE", "fa"}}, false},
      {"C ignores LANGUAGE", {{"LANG", "C"}, {"LANGUAGE", "fa"}}, false},
      {"POSIX ignores LANGUAGE", {{"LANG", "POSIX"}, {"LANGUAGE", "fa"}}, false},
      {"lower-case posix is no neutral locale", {{"LANG", "posix"}, {"LANGUAGE", "fa"}}, true},
      {"trimmed C is neutral", {{"LANG", " C "}, {"LANGUAGE", "fa"}}, false},
      {"LANGUAGE first piece fa", {{"LANG", "en_US"}, {"LANGUAGE", "fa:en"}}, true},
      {"LANGUAGE later fa has no effect", {{"LANG", "en_US"}, {"LANGUAGE", "en:fa"}}, false},
      {"empty pieces skipped", {{"LANG", "en_US"}, {"LANGUAGE", ":fa"}}, true},
      {"pieces trimmed", {{"LANG", "en_US"}, {"LANGUAGE", " : fa : en"}}, true},
      {"LANGUAGE only pieces empty", {{"LANG", "fa_IR"}, {"LANGUAGE", " : :"}}, true},
      {"blank LANGUAGE falls back to locale", {{"LANG", "fa_IR"}, {"LANGUAGE", "  "}}, true},
      {"LANGUAGE alone counts for nothing", {{"LANGUAGE", "fa"}}, false},
      {"LANG not UTF-8 is unset", {{"LANG", "\xff\xfe"}, {"LANGUAGE", "fa"}}, false},
      {"invalid LC_ALL passed over", {{"LC_ALL", "fa\xff"}, {"LANG", "fa_IR"}}, true},
      {"blanks around fa_IR", {{"LANG", "  fa_IR \n"}}, true},
      {"Unicode blanks trimmed", {{"LANG", "\u3000fa_IR\u00a0"}}, true},
  };
  for (const auto& c : cases) {
    // Must be declared inside the loop and before the call below: its destructor ends the row's
    // environment before the next row sets its own.
    LocaleEnv env(c.env);
    std::string expected(c.persian ? vorel::settings::panel_name_fa : vorel::settings::panel_name_en);
    EXPECT_EQ(vorel::panel_title_for_locale(), expected) << c.what;
  }
}

TEST(PanelTitle, IsPersianLocaleTags) {
  // After trimming and ignoring letter case, the language part must be a whole code: "fa.UTF-8"
  // passes because "." ends it, "fan" runs on, and "-fa" has an empty language part.
  const std::pair<const char*, bool> cases[] = {
      {"fa", true},   {"FA", true},   {"Fa-ir", true}, {" fa ", true},      {"fa.UTF-8", true}, {"pEs_x", true},
      {"PRS", true},  {"", false},    {"   ", false},  {"-fa", false},      {"_fa", false},     {".fa", false},
      {"@fa", false}, {"fan", false}, {"f", false},    {"fa\u00e7", false}, {"en", false},
  };
  for (const auto& [tag, persian] : cases) EXPECT_EQ(vorel::is_persian_locale(tag), persian) << tag;
}

TEST(PanelTitle, BlankEnglishNameFallsBackToPersian) {
  EXPECT_EQ(vorel::title_for(false, "Orchid", "FA"), "Orchid");
  EXPECT_EQ(vorel::title_for(true, "Orchid", "FA"), "FA");
  EXPECT_EQ(vorel::title_for(false, "", "FA"), "FA");
  // U+2003 is an em space, so blank covers Unicode white space and not just the empty string.
  EXPECT_EQ(vorel::title_for(false, " \u2003", "FA"), "FA");
}

}  // namespace
