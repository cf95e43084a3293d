/*
 * Pins the names shared with pages and scripts to literal values, and checks that the placeholders
 * used in scripts are well formed and distinct. A renamed constant value or a changed number of
 * placeholders fails here.
 */
#include "framework/names.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

namespace names = fw::names;

// Pages and the shell's scripts rely on these: each keeps its value.
TEST(Names, KeepTheValuesPagesRelyOn) {
  struct Case {
    const char* name;
    // Being a std::string, this side makes EXPECT_EQ compare characters rather than two pointers.
    std::string want;
  };
  const Case cases[] = {
      {names::kScheme, "vorel"},
      {names::kSchemeHost, "localhost"},
      {names::kInvokePath, "__invoke"},
      {names::kBridgeWorld, "vorel-bridge"},
      {names::kMessageHandler, "vorel"},
      {names::kApiGlobal, "__VOREL__"},
      {names::kInternalsGlobal, "__VOREL_INTERNALS__"},
      {names::kEventGlobal, "__vorelEvent"},
      {names::kCallEvent, "vorel-bridge:call"},
      {names::kReplyEvent, "vorel-bridge:reply"},
      {names::kReadyEvent, "vorel-bridge:ready"},
      {names::kHelloEvent, "vorel-bridge:hello"},
      {names::kDeliveryEvent, "vorel-bridge:event"},
      {names::kDragEnter, "vorel://drag-enter"},
      {names::kDragOver, "vorel://drag-over"},
      {names::kDragDrop, "vorel://drag-drop"},
      {names::kDragLeave, "vorel://drag-leave"},
      {names::kCallParameter, "vorel-call="},
      {names::kStartupError, "error while running vorel desktop shell"},
      {names::kFileDropData, "vorel-file-drop"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.name, c.want);
}

// Two equal placeholders could not be told apart when filled in, so each token may occur once.
TEST(Names, ScriptPlaceholdersAreDistinctTokens) {
  std::set<std::string> seen;
  for (const auto& n : names::kScriptNames) {
    std::string token = n.placeholder;
    // The size check rules out "@" and "@@", which would pass the tests of both ends.
    EXPECT_TRUE(token.size() > 2 && token.front() == '@' && token.back() == '@') << token;
    EXPECT_TRUE(seen.insert(token).second) << token << " twice";
    EXPECT_NE(std::string(n.value), "") << token;
  }
  // Adding or removing a script name means changing this count.
  EXPECT_EQ(seen.size(), 9u);
}

}  // namespace
