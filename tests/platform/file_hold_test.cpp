// A file that another program holds against writers: an exclusive opening is
// refused and reading it shared still works, on every system.
#include "support/file_hold.h"

#include <gtest/gtest.h>

#include "platform/fault.h"
#include "platform/stream.h"
#include "support/tool_runner.h"

namespace idscout {
namespace {

TEST(FileHold, ExclusiveOpeningRefusedSharedReadingAllowed) {
  testing::temp_dir dir;
  std::filesystem::path path = dir.write("held.cf", {'a', 'b', 'c'});
  {
    testing::file_hold hold(path);
    EXPECT_THROW(file_stream(path.u16string(), file_mode::read_write_exclusive), fault);
    file_stream reader(path.u16string(), file_mode::read_shared);
    char bytes[3] = {};
    EXPECT_EQ(reader.read_at(0, bytes, 3), 3u);
    EXPECT_EQ(std::string(bytes, 3), "abc");
  }
  // Released with the hold.
  file_stream writer(path.u16string(), file_mode::read_write_exclusive);
  EXPECT_TRUE(writer.writable());
}

}  // namespace
}  // namespace idscout
