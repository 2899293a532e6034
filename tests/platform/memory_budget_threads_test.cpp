// The memory budget that the jobs of a scan share: what a job's reservations
// count, the refusal of a job past its ceiling, and jobs on threads that wait
// for their share without ever waiting on each other for good. The
// ThreadSanitizer build runs these tests too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

#include "platform/fault.h"
#include "platform/memory_budget.h"

namespace idscout {
namespace {

using namespace std::chrono_literals;

constexpr uint64_t kMiB = uint64_t{1} << 20;

// Waits for `done` for up to a minute; a budget that lets jobs wait on each
// other for good fails here, at once, rather than hanging the suite.
void expect_done_within_a_minute(std::future<void>& done, const char* what) {
  if (done.wait_for(60s) == std::future_status::ready) return;
  std::fprintf(stderr, "%s: the jobs still wait after a minute (deadlock)\n", what);
  std::abort();
}

TEST(MemoryBudget, ReservationsCountTheJobsBytesAndGiveThemBack) {
  memory_budget budget(64 * kMiB);
  EXPECT_EQ(budget.job_ceiling(), 48 * kMiB);
  {
    // Outside a job nothing is counted, however much.
    memory_reservation free_bytes;
    free_bytes.grow_to(uint64_t{1} << 40);
    EXPECT_EQ(budget.held(), 0u);
  }
  {
    budget_job job(&budget, 0);
    memory_reservation first;
    first.grow_to(10 * kMiB);
    first.grow_to(4 * kMiB);  // growing to less keeps what it holds
    EXPECT_EQ(budget.held(), 10 * kMiB);
    memory_reservation moved = std::move(first);
    EXPECT_EQ(budget.held(), 10 * kMiB);
    moved.shrink_to(4 * kMiB);
    EXPECT_EQ(budget.held(), 4 * kMiB);

    // Past the ceiling a job is refused at once, and keeps what it held.
    memory_reservation second;
    EXPECT_THROW(second.grow_to(45 * kMiB), fault);
    EXPECT_EQ(second.bytes(), 0u);
    EXPECT_EQ(budget.held(), 4 * kMiB);
    second.grow_to(44 * kMiB);
    EXPECT_EQ(budget.held(), 48 * kMiB);
  }
  EXPECT_EQ(budget.held(), 0u);
  EXPECT_EQ(budget.peak(), 48 * kMiB);

  // No budget: reservations are free.
  budget_job unbudgeted(nullptr, 0);
  memory_reservation anything;
  anything.grow_to(uint64_t{1} << 40);
  EXPECT_EQ(budget.held(), 0u);
  // A budget is never smaller than the least a run may name.
  EXPECT_EQ(memory_budget(1).bytes(), memory_budget::kLeastBytes);
}

// Eight jobs that each grow, a mebibyte at a time, to more than half of the
// budget: they cannot all hold that at once, and would each wait for the
// others if nobody led. All finish, and never hold more than the budget.
TEST(MemoryBudgetThreads, JobsEachWantingMoreThanHalfAllFinish) {
  memory_budget budget(64 * kMiB);
  std::atomic<int> finished{0};
  std::promise<void> all_done;
  std::future<void> done = all_done.get_future();
  std::vector<std::thread> threads;
  for (uint64_t ordinal = 0; ordinal < 8; ++ordinal) {
    // Started youngest first: the lead passes to older jobs as they come to wait.
    threads.emplace_back([&, ordinal = 7 - ordinal] {
      budget_job job(&budget, ordinal);
      for (int round = 0; round < 3; ++round) {
        memory_reservation held;
        for (uint64_t step = 1; step <= 40; ++step) {
          held.grow_to(step * kMiB);
          std::this_thread::yield();
        }
      }
      if (++finished == 8) all_done.set_value();
    });
  }
  expect_done_within_a_minute(done, "JobsEachWantingMoreThanHalfAllFinish");
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(finished, 8);
  EXPECT_EQ(budget.held(), 0u);
  EXPECT_LE(budget.peak(), budget.bytes());
  EXPECT_GE(budget.peak(), 40 * kMiB);
}

// Holds `bytes` as job `ordinal` on a thread of its own until `release` is
// set; `got` is set once it holds them.
std::thread holder(memory_budget& budget, uint64_t ordinal, uint64_t bytes, std::atomic<bool>& got,
                   std::atomic<bool>& release) {
  return std::thread([&budget, ordinal, bytes, &got, &release] {
    budget_job job(&budget, ordinal);
    memory_reservation held;
    held.grow_to(bytes);
    got = true;
    while (!release) std::this_thread::sleep_for(1ms);
  });
}

void wait_for(const std::atomic<bool>& flag) {
  for (int i = 0; i < 60000 && !flag; ++i) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(flag.load()) << "not granted within a minute";
}

// The lead holds what it needs while the others share the rest: a job that
// wants more than the rest waits until it leads; a small one is served
// meanwhile; the lead's bytes given back, the oldest waiting job leads.
TEST(MemoryBudgetThreads, TheLeadNeverWaitsAndTheOldestWaitingLeadsNext) {
  memory_budget budget(64 * kMiB);  // the others' share: 16 MiB
  std::atomic<bool> lead_got{false}, lead_release{false};
  std::atomic<bool> large_got{false}, large_release{false};
  std::atomic<bool> small_got{false}, small_release{false};
  std::atomic<bool> last_got{false}, last_release{false};

  std::thread lead = holder(budget, 5, 30 * kMiB, lead_got, lead_release);
  wait_for(lead_got);
  std::thread large = holder(budget, 2, 20 * kMiB, large_got, large_release);
  std::thread small = holder(budget, 9, 8 * kMiB, small_got, small_release);
  wait_for(small_got);
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(large_got) << "a job wanting more than the others' share must wait for the lead";
  EXPECT_EQ(budget.held(), 38 * kMiB);
  // A younger job that also wants more than is left waits behind job 2.
  std::thread last = holder(budget, 7, 12 * kMiB, last_got, last_release);
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(last_got);

  lead_release = true;
  lead.join();
  wait_for(large_got);  // job 2, the oldest waiting, leads and holds 20 MiB
  EXPECT_FALSE(last_got) << "the others' share holds 8 of 16 MiB: 12 more do not fit";
  small_release = true;
  small.join();
  wait_for(last_got);
  EXPECT_EQ(budget.held(), 32 * kMiB);
  large_release = true;
  last_release = true;
  large.join();
  last.join();
  EXPECT_EQ(budget.held(), 0u);
  EXPECT_LE(budget.peak(), budget.bytes());
}

}  // namespace
}  // namespace idscout
