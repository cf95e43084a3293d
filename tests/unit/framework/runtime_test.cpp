/*
 * Checks that spawned tasks run side by side, that blocking hands back its job's value, and that
 * it fails with a fixed text after shutdown.
 */
#include "framework/runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>

namespace {

TEST(Runtime, TasksRunTogetherAndBlockingJobsGiveTheirValue) {
  fw::Runtime runtime;
  // Two tasks that each wait for the other prove they run at once.
  std::latch both(2);
  std::latch done(2);
  std::atomic<int> sum{0};
  for (int i = 1; i <= 2; ++i) {
    runtime.spawn([&, i] {
      both.arrive_and_wait();
      auto v = runtime.blocking([i] { return i * 10; });
      // The tasks add 10 and 20. A failed job adds -1000 instead, so the sum cannot reach 30.
      sum += v ? *v : -1000;
      done.count_down();
    });
  }
  // Both tasks use locals of this test by reference, so it waits for them before reading the sum.
  done.wait();
  EXPECT_EQ(sum.load(), 30);
}

TEST(Runtime, AfterShutdownBlockingFailsWithAText) {
  fw::Runtime runtime;
  runtime.shutdown();
  auto v = runtime.blocking([] { return 1; });
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error(), fw::Runtime::kCancelled);
}

}  // namespace
