#include "container/read_ahead_stream.h"

#include <gtest/gtest.h>

#include "platform/fault.h"

namespace idscout {
namespace {

TEST(ReadAheadStream, ReadsWhatTheBaseHolds) {
  std::vector<uint8_t> bytes(100);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  memory_stream base(bytes);
  read_ahead_stream ahead(base, 16);
  EXPECT_EQ(ahead.size(), 100);
  struct {
    int64_t offset;
    size_t count;
  } reads[] = {{0, 5}, {3, 5}, {10, 8}, {14, 4}, {90, 8}, {95, 8}, {99, 1}, {100, 1}, {-1, 4}, {20, 9}, {0, 50}};
  for (const auto& r : reads) {
    std::vector<uint8_t> got(r.count, 0xEE);
    std::vector<uint8_t> want(r.count, 0xEE);
    size_t got_count = ahead.read_at(r.offset, got.data(), r.count);
    size_t want_count = base.read_at(r.offset, want.data(), r.count);
    EXPECT_EQ(got_count, want_count) << r.offset << "+" << r.count;
    EXPECT_EQ(got, want) << r.offset << "+" << r.count;
  }
  EXPECT_THROW(ahead.write("x", 1), fault);
}

}  // namespace
}  // namespace idscout
