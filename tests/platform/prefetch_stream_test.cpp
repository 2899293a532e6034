#include "platform/prefetch_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "platform/fault.h"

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

}  // namespace
}  // namespace idscout
