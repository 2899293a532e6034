// The bound on a server's connections: none until a refusal, then what was
// held, at least one; a connection waits for a free place within it.
#include "server/connection_limiter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace idscout {
namespace {

TEST(ConnectionLimiter, NarrowedToWhatWasHeldAndWaitedWithin) {
  connection_limiter limiter;
  limiter.acquire("db01|");
  limiter.acquire("db01|");
  limiter.acquire("db02|");
  EXPECT_EQ(limiter.bound("db01|"), 0);
  limiter.narrow("db01|");
  EXPECT_EQ(limiter.bound("db01|"), 2);
  EXPECT_EQ(limiter.bound("db02|"), 0);  // another server keeps its own
  // A third connection to db01 waits until one of the two is closed.
  std::atomic<bool> opened{false};
  std::thread third([&] {
    limiter.acquire("db01|");
    opened = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(opened);
  limiter.release("db01|");
  third.join();
  EXPECT_TRUE(opened);
  // Refused with nothing held: one at a time, never none.
  limiter.release("db01|");
  limiter.release("db01|");
  limiter.narrow("db01|");
  EXPECT_EQ(limiter.bound("db01|"), 1);
  limiter.acquire("db01|");
  limiter.release("db01|");
}

}  // namespace
}  // namespace idscout
