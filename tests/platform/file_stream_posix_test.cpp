// File sharing as POSIX systems give it: the exclusive opening is an advisory lock.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace idscout
