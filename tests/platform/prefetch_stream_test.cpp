#include "platform/prefetch_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/fault.h"
#include "platform/read_pool.h"

namespace idscout {
namespace {

// A stream in memory that counts the reads made of it.
class counting_stream : public memory_stream {
 public:
  explicit counting_stream(std::vector<uint8_t> bytes) : memory_stream(std::move(bytes)) {}
  size_t read_at(int64_t offset, void* destination, size_t count) override {
    ++reads;
    bytes_read += count;
    return memory_stream::read_at(offset, destination, count);
  }
  void announce(std::span<const byte_range> ranges) override { announced.assign(ranges.begin(), ranges.end()); }
  size_t reads = 0;
  size_t bytes_read = 0;
  std::vector<byte_range> announced;
};

std::vector<uint8_t> pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i ^ (i >> 8));
  return bytes;
}

// What a reader asks for after fetching is served by few reads of the base:
// the wanted stretches of 28 bytes, 8 KiB apart, come with the holes between
// them, in reads of at most 1 MiB; the bytes are the base's own.
TEST(PrefetchStream, ServesFetchedStretchesFromFewReads) {
  counting_stream base(pattern(4 << 20));
  prefetch_stream view(base);
  std::vector<byte_range> wanted;
  for (int64_t i = 0; i < 300; ++i) wanted.push_back({i * 8192, 28});
  view.fetch(wanted);
  EXPECT_EQ(base.reads, 3u);  // 2.4 MB of holes read through, 1 MiB at a time
  for (const byte_range& w : wanted) {
    uint8_t got[28];
    ASSERT_EQ(view.read_at(w.offset, got, 28), 28u);
    EXPECT_TRUE(std::equal(got, got + 28, base.bytes().begin() + w.offset));
  }
  EXPECT_EQ(base.reads, 3u);
  // Fetching what is kept reads nothing more; a read elsewhere goes to the base.
  view.fetch(wanted);
  EXPECT_EQ(base.reads, 3u);
  uint8_t far[16];
  EXPECT_EQ(view.read_at(3 << 20, far, 16), 16u);
  EXPECT_EQ(base.reads, 4u);
  EXPECT_TRUE(std::equal(far, far + 16, base.bytes().begin() + (3 << 20)));
  // After drop every read goes to the base again.
  view.drop();
  EXPECT_EQ(view.kept_bytes(), 0u);
  uint8_t again[28];
  EXPECT_EQ(view.read_at(0, again, 28), 28u);
  EXPECT_EQ(base.reads, 5u);
}

// Reads that straddle a kept read's end, or lie past the stream, come from
// the base with the base's answer; nothing is fetched past the end.
TEST(PrefetchStream, ReadsOutsideKeptBytesGoToTheBase) {
  counting_stream base(pattern(10000));
  prefetch_stream view(base);
  view.fetch(std::vector<byte_range>{{9000, 5000}, {20000, 10}});
  EXPECT_EQ(base.reads, 1u);
  EXPECT_EQ(base.bytes_read, 1000u);
  EXPECT_EQ(view.kept_bytes(), 1000u);
  uint8_t bytes[2000];
  EXPECT_EQ(view.read_at(9500, bytes, 2000), 500u);  // inside the kept read up to the end
  EXPECT_EQ(base.reads, 2u);
  EXPECT_EQ(view.read_at(8990, bytes, 20), 20u);  // starts before it
  EXPECT_EQ(base.reads, 3u);
  EXPECT_TRUE(std::equal(bytes, bytes + 20, base.bytes().begin() + 8990));
  EXPECT_EQ(view.read_at(10000, bytes, 1), 0u);
  EXPECT_THROW(view.write("x", 1), fault);
}

// Announcing plans as fetching would, leaving out what is kept, and reads nothing.
TEST(PrefetchStream, AnnouncesThePlannedReadsOfWhatIsNotKept) {
  counting_stream base(pattern(1 << 20));
  prefetch_stream view(base);
  view.fetch(std::vector<byte_range>{{0, 100}});
  view.announce(std::vector<byte_range>{{10, 20}, {5000, 28}, {9000, 28}, {900000, 28}, {2 << 20, 28}});
  EXPECT_EQ(base.announced, (std::vector<byte_range>{{5000, 4028}, {900000, 28}}));
  EXPECT_EQ(base.reads, 1u);
}

// No more than the budget is kept, however much is wanted; what is not kept
// is still read right, from the base.
TEST(PrefetchStream, KeepsNoMoreThanItsBudget) {
  counting_stream base(pattern(1 << 20));
  prefetch_stream view(base, 100000);
  std::vector<byte_range> wanted;
  for (int64_t i = 0; i < 64; ++i) wanted.push_back({i * 16384, 4000});
  view.fetch(wanted);
  EXPECT_LE(view.kept_bytes(), 100000u);
  EXPECT_GT(view.kept_bytes(), 0u);
  view.fetch(wanted);  // a second fetch still stays within the budget
  EXPECT_LE(view.kept_bytes(), 100000u);
  std::vector<read_request> reads;
  std::vector<std::vector<uint8_t>> buffers(wanted.size(), std::vector<uint8_t>(4000));
  for (size_t i = 0; i < wanted.size(); ++i) reads.push_back({wanted[i].offset, 4000, buffers[i].data(), 0});
  view.read_together(reads);
  for (size_t i = 0; i < wanted.size(); ++i) {
    ASSERT_EQ(reads[i].got, 4000u);
    EXPECT_TRUE(std::equal(buffers[i].begin(), buffers[i].end(), base.bytes().begin() + wanted[i].offset)) << i;
  }
}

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
