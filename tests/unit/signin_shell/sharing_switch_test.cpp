/*
 * Runs shared_signin_enabled over values of VOREL_SHARED_SIGNIN: sharing is off only if the value
 * without its outer white space, Unicode's included, is exactly 0.
 */
#include <gtest/gtest.h>

#include "scratch.hpp"
#include "src/signin/signin_shell.hpp"

namespace {

TEST(SharingSwitch, OffOnlyForATrimmedZero) {
  struct Case {
    std::optional<std::string> value;
    bool on;
  };
  // Inner white space stays, so "0 0" is not a zero and leaves sharing on.
  const Case cases[] = {
      {std::nullopt, true},
      {"0", false},
      {" 0 ", false},
      {"0\n", false},
      {"\t0\r\n", false},
      {"\u00a00\u2003", false} /* Unicode white space */,
      {"00", true},
      {"false", true},
      {"", true},
      {"1", true},
      {"off", true},
      {"0 0", true},
      {"\xff", true} /* not UTF-8 */,
  };
  for (const auto& c : cases) {
    vtest::EnvGuard env;
    env.set("VOREL_SHARED_SIGNIN", c.value);
    EXPECT_EQ(vorel::shared_signin_enabled(), c.on) << (c.value ? "\"" + *c.value + "\"" : "unset");
  }
}

}  // namespace
