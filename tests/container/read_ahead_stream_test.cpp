/*
 * Checks a stream that reads ahead of its caller over a base stream: first that it returns the
 * same bytes and counts as the base, then how little it asks of the base. The cost checks put a
 * counting memory stream underneath, make a fixed pattern of small reads and compare the totals
 * with bounds worked out from that pattern.
 */
#include "container/read_ahead_stream.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/fault.h"

namespace idscout {
namespace {

TEST(ReadAheadStream, ReadsWhatTheBaseHolds) {
  std::vector<uint8_t> bytes(100);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  memory_stream base(bytes);
  read_ahead_stream ahead(base, 16);
  EXPECT_EQ(ahead.size(), 100);
  // The reads straddle the 16-byte window and the 100-byte end: {0, 50} is longer than the window,
  // and {95, 8} has only 5 bytes left to get.
  struct {
    int64_t offset;
    size_t count;
  } reads[] = {{0, 5}, {3, 5}, {10, 8}, {14, 4}, {90, 8}, {95, 8}, {99, 1}, {100, 1}, {-1, 4}, {20, 9}, {0, 50}};
  for (const auto& r : reads) {
    // Filling both buffers with 0xEE lets the whole-buffer comparison also catch bytes written
    // beyond the count returned.
    std::vector<uint8_t> got(r.count, 0xEE);
    std::vector<uint8_t> want(r.count, 0xEE);
    size_t got_count = ahead.read_at(r.offset, got.data(), r.count);
    size_t want_count = base.read_at(r.offset, want.data(), r.count);
    EXPECT_EQ(got_count, want_count) << r.offset << "+" << r.count;
    EXPECT_EQ(got, want) << r.offset << "+" << r.count;
  }
  EXPECT_THROW(ahead.write("x", 1), fault);
}

// A memory stream that counts what is read from it.
class counting_stream : public memory_stream {
 public:
  using memory_stream::memory_stream;
  size_t read_at(int64_t offset, void* destination, size_t count) override {
    ++reads;
    size_t got = memory_stream::read_at(offset, destination, count);
    bytes += got;
    return got;
  }
  size_t reads = 0;
  size_t bytes = 0;
};

std::vector<uint8_t> numbered_bytes(size_t count) {
  std::vector<uint8_t> bytes(count);
  // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0 but byte 256 is
  // 1.
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i * 13 + i / 251);
  return bytes;
}

TEST(ReadAheadStream, HeadersBetweenLongContentsAreReadWithoutTheContents) {
  const std::vector<uint8_t> bytes = numbered_bytes(2'000'000);
  counting_stream base(bytes);
  read_ahead_stream ahead(base);
  constexpr size_t kStride = 3300;  // a block header and a short body, then a content
  size_t headers = 0;
  for (size_t at = 200'000; at + 200 < bytes.size(); at += kStride, ++headers) {
    uint8_t header[31];
    uint8_t body[100];
    ASSERT_EQ(ahead.read_at(static_cast<int64_t>(at), header, sizeof header), sizeof header);
    ASSERT_EQ(ahead.read_at(static_cast<int64_t>(at + 31), body, sizeof body), sizeof body);
    ASSERT_TRUE(std::equal(header, header + 31, bytes.begin() + static_cast<std::ptrdiff_t>(at)));
    ASSERT_TRUE(std::equal(body, body + 100, bytes.begin() + static_cast<std::ptrdiff_t>(at + 31)));
  }
  // One small read per header after the first window, not the whole file.
  EXPECT_LE(base.reads, headers + 2);
  // The loop visits 546 headers, so the bound is 65,536 + 139,776 = 205,312 bytes, against about
  // 1.8 million passed over.
  EXPECT_LE(base.bytes, 64 * 1024 + headers * 256);
}

TEST(ReadAheadStream, ReadingOnGrowsTheWindowAgain) {
  const std::vector<uint8_t> bytes = numbered_bytes(1'000'000);
  counting_stream base(bytes);
  read_ahead_stream ahead(base);
  uint8_t small[31];
  ahead.read_at(0, small, sizeof small);
  ahead.read_at(500'000, small, sizeof small);  // a jump: the window shrinks
  std::vector<uint8_t> walked;
  for (int64_t at = 600'000; at < 1'000'000; at += 16) {
    uint8_t piece[16];
    ASSERT_EQ(ahead.read_at(at, piece, sizeof piece), sizeof piece);
    walked.insert(walked.end(), piece, piece + 16);
  }
  EXPECT_TRUE(std::equal(walked.begin(), walked.end(), bytes.begin() + 600'000));
  // 400,000 bytes read on: the window doubles back to 64 KiB within a few reads.
  EXPECT_LE(base.reads, 2 + 8 + 400'000 / (64 * 1024) + 1);
  // The terms allow for the first window, the small read after the jump, the bytes walked and one
  // window of overshoot.
  EXPECT_LE(base.bytes, 64 * 1024 + 512 + 400'000 + 64 * 1024);
}

}  // namespace
}  // namespace idscout
