// The read pool, run from several threads at once (also under ThreadSanitizer).
#include "platform/read_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace idscout {
namespace {

// Every task runs once, from callers on several threads at once, and the first
// exception comes back to its caller after all its tasks have ended.
TEST(ReadPool, RunsEveryTaskOnceAndReturnsTheFirstFailure) {
  std::vector<std::thread> callers;
  std::vector<std::vector<std::atomic<int>>> runs(4);
  for (auto& counts : runs) counts = std::vector<std::atomic<int>>(500);
  for (size_t c = 0; c < runs.size(); ++c) {
    callers.emplace_back([&, c] { run_together(runs[c].size(), [&](size_t i) { ++runs[c][i]; }); });
  }
  for (std::thread& t : callers) t.join();
  for (const auto& counts : runs)
    for (const std::atomic<int>& count : counts) EXPECT_EQ(count.load(), 1);

  std::atomic<int> ended{0};
  EXPECT_THROW(run_together(50,
                            [&](size_t i) {
                              ++ended;
                              if (i % 10 == 3) throw std::runtime_error("read failed");
                            }),
               std::runtime_error);
  EXPECT_EQ(ended.load(), 50);
}

// A call's tasks run up to kReadsInFlight at once and no more: as many tasks
// as that all wait for one another and still end (the pool grows to them),
// and more tasks than that never have more running at a time.
TEST(ReadPool, RunsUpToTheReadsInFlightAtOnce) {
  std::mutex mutex;
  std::condition_variable changed;
  size_t running = 0;
  size_t most = 0;
  bool all_met = false;
  run_together(kReadsInFlight, [&](size_t) {
    std::unique_lock lock(mutex);
    if (++running == kReadsInFlight) all_met = true;
    changed.notify_all();
    // Bounded, so that a pool too small fails the check rather than hangs.
    changed.wait_for(lock, std::chrono::seconds(20), [&] { return all_met; });
  });
  EXPECT_TRUE(all_met);

  running = 0;
  run_together(5 * kReadsInFlight, [&](size_t) {
    {
      std::lock_guard lock(mutex);
      most = std::max(most, ++running);
    }
    std::this_thread::yield();
    std::lock_guard lock(mutex);
    --running;
  });
  EXPECT_LE(most, kReadsInFlight);
  EXPECT_GE(most, 1u);
}

}  // namespace
}  // namespace idscout
