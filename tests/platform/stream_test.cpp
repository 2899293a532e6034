/*
 * Exercises the memory and file streams: seeking, short and exact reads, copying, and the faults
 * thrown when an operation cannot be carried out in full or a file cannot be opened.
 */
#include "platform/stream.h"

#include <gtest/gtest.h>

#include "platform/fault.h"
#include "platform/text.h"
#include "support/tool_runner.h"

namespace idscout {
namespace {

TEST(MemoryStream, ReadWriteSeekAndCopy) {
  memory_stream s;
  s.write("hello", 5);
  EXPECT_EQ(s.size(), 5);
  s.seek(8);
  // Writing at 8, past the end at 5, extends the stream to 9 bytes; byte 6, inside the gap, must
  // read as zero.
  s.write("!", 1);
  EXPECT_EQ(s.size(), 9);
  EXPECT_EQ(s.bytes()[6], 0);
  s.seek(1);
  char buffer[16] = {};
  EXPECT_EQ(s.read(buffer, 16), 8u);
  EXPECT_EQ(s.position(), 9);
  s.seek(0);
  EXPECT_THROW(s.read_exact(buffer, 10), fault);

  memory_stream target;
  s.seek(1);
  target.copy_from(s, 3);
  EXPECT_EQ(std::string(target.bytes().begin(), target.bytes().end()), "ell");
  // The source holds 9 bytes in all, so a copy of 100 must throw rather than stop short.
  EXPECT_THROW(target.copy_from(s, 100), fault);
}

TEST(FileStream, ModesAndFailures) {
  testing::temp_dir dir;
  std::u16string path = utf8_to_utf16((dir.path() / "f.bin").string());
  EXPECT_THROW(file_stream(path, file_mode::read_shared), fault);
  EXPECT_THROW(file_stream(path, file_mode::read_write_exclusive), fault);
  {
    file_stream created(path, file_mode::create_read_write_exclusive);
    created.write("abc", 3);
    // A second exclusive opening is refused while the first is open.
    EXPECT_THROW(file_stream(path, file_mode::read_write_exclusive), fault);
  }
  // Opens only after the block above has destroyed the exclusive stream.
  file_stream reader(path, file_mode::read_shared);
  EXPECT_FALSE(reader.writable());
  EXPECT_THROW(reader.write("x", 1), fault);
  char buffer[3];
  // Only 2 of the 3 bytes lie at or after offset 1.
  EXPECT_EQ(reader.read_at(1, buffer, 3), 2u);
  EXPECT_EQ(testing::read_file(dir.path() / "f.bin"), (std::vector<uint8_t>{'a', 'b', 'c'}));
  EXPECT_THROW(file_stream(utf8_to_utf16(dir.path().string()), file_mode::read_shared), fault);
}

}  // namespace
}  // namespace idscout
