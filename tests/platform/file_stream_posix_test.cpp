// File sharing as POSIX systems give it: the exclusive opening is an advisory lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/fault.h"
#include "platform/stream.h"
#include "support/tool_runner.h"

namespace idscout {
namespace {

TEST(FileSharing, ExclusiveLockRefusesOnlyOtherExclusiveOpenings) {
  testing::temp_dir dir;
  std::u16string path = (dir.path() / "f.bin").u16string();
  file_stream exclusive(path, file_mode::create_read_write_exclusive);
  exclusive.write("abc", 3);
  EXPECT_THROW(file_stream(path, file_mode::read_write_exclusive), fault);
  file_stream reader(path, file_mode::read_shared);
  EXPECT_EQ(reader.size(), 3);
}

// Reads made together arrive as each would alone: whole, cut at the end, or none.
TEST(FileStream, ReadsTogetherAsReadAtReads) {
  testing::temp_dir dir;
  std::u16string path = (dir.path() / "f.bin").u16string();
  std::vector<uint8_t> bytes(300000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  {
    file_stream created(path, file_mode::create_read_write_exclusive);
    created.write(bytes.data(), bytes.size());
  }
  file_stream reader(path, file_mode::read_shared);
  std::vector<std::vector<uint8_t>> buffers;
  std::vector<read_request> reads;
  for (int64_t i = 0; i < 40; ++i) buffers.emplace_back(9000, 0xEE);
  for (int64_t i = 0; i < 40; ++i) reads.push_back({i * 7777, 9000, buffers[static_cast<size_t>(i)].data(), 0});
  reads[38].offset = 299000;  // cut at the end
  reads[39].offset = 400000;  // past the end
  reader.read_together(reads);
  for (size_t i = 0; i < reads.size(); ++i) {
    const size_t offset = static_cast<size_t>(reads[i].offset);
    const size_t expected = offset >= bytes.size() ? 0 : std::min<size_t>(9000, bytes.size() - offset);
    ASSERT_EQ(reads[i].got, expected) << i;
    EXPECT_TRUE(std::equal(buffers[i].begin(), buffers[i].begin() + static_cast<ptrdiff_t>(expected),
                           bytes.begin() + static_cast<ptrdiff_t>(std::min(offset, bytes.size()))))
        << i;
  }
}

}  // namespace
}  // namespace idscout
