#include "base/spawn_thread.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(SpawnThread, RunsTheBody) {
  std::atomic<bool> ran{false};
  base::spawn_detached_or_abort([&] { ran = true; });
  for (int i = 0; i < 500 && !ran; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(ran);
}

// No uncaught exception: the process ends with the message of its own.
TEST(SpawnThreadDeathTest, ThreadThatCannotStartEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        // A default stack that no address space can hold: every new thread fails.
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, std::size_t{1} << 46);
        pthread_setattr_default_np(&attr);
        base::spawn_detached_or_abort([] {});
      },
      "^failed to spawn thread\n$");
}

}  // namespace
