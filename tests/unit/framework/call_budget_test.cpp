// The budget of call bodies in reading: who goes at once, who waits, and in
// what order the waiting go.
#include "framework/core/call_budget.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(CallBudget, CallsBeyondTheLimitWaitInOrder) {
  fw::CallBudget budget(128);
  std::vector<std::string> went;
  auto go = [&](std::string name) { return [&went, name] { went.push_back(name); }; };
  budget.acquire(64, go("a"));
  budget.acquire(64, go("b"));
  EXPECT_EQ(budget.held(), 128u);
  budget.acquire(1, go("c"));
  budget.acquire(1, go("d"));  // fits by size, but comes after c
  EXPECT_EQ(went, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(budget.waiting(), 2u);
  budget.release(64);
  EXPECT_EQ(went, (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(budget.held(), 66u);
}

TEST(CallBudget, OneCallAloneAlwaysGoes) {
  fw::CallBudget budget(128);
  bool big = false, next = false;
  budget.acquire(129, [&] { big = true; });
  EXPECT_TRUE(big);
  budget.acquire(1, [&] { next = true; });
  EXPECT_FALSE(next);
  budget.release(129);
  EXPECT_TRUE(next);
  EXPECT_EQ(budget.held(), 1u);
}

TEST(CallBudget, ACallThatEndsAsItGoesLetsTheNextGo) {
  fw::CallBudget budget(10);
  std::vector<int> went;
  budget.acquire(10, [] {});
  for (int i = 0; i < 3; ++i) {
    budget.acquire(10, [&, i] {
      went.push_back(i);
      budget.release(10);
    });
  }
  budget.release(10);
  EXPECT_EQ(went, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(budget.held(), 0u);
  EXPECT_EQ(budget.waiting(), 0u);
}

}  // namespace
