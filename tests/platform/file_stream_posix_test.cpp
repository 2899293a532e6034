// File sharing as POSIX systems give it: the exclusive opening is an advisory lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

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

// A path found as a regular file may be a named pipe or a device by the time
// it is opened: opening it neither waits for a writer nor reads a device, it
// fails at once naming the path.
TEST(FileStream, RefusesPipesAndDevicesWithoutBlocking) {
  testing::temp_dir dir;
  const std::string pipe = (dir.path() / "pipe.1CD").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  auto opening = std::async(std::launch::async, [&] {
    try {
      file_stream opened((dir.path() / "pipe.1CD").u16string(), file_mode::read_shared);
      return std::u16string(u"opened");
    } catch (const fault& failure) {
      return failure.description();
    }
  });
  if (opening.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // A blocked open waits for a writer: give it one, so the test ends.
    const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    opening.wait();
    if (writer >= 0) ::close(writer);
    FAIL() << "opening a named pipe blocked";
  }
  const std::u16string text = opening.get();
  EXPECT_NE(text.find(u"pipe.1CD"), std::u16string::npos);
  EXPECT_NE(text.find(u"не обычный файл"), std::u16string::npos);
  EXPECT_THROW(file_stream(u"/dev/null", file_mode::read_shared), fault);
}

// Reads made together arrive as each would alone: whole, cut at the end, or
// none; whether the system's cache holds all of the file, none of it (read
// on the pool) or only some stretches (the rest read on the pool).
TEST(FileStream, ReadsTogetherAsReadAtReads) {
  testing::temp_dir dir;
  std::u16string path = (dir.path() / "f.bin").u16string();
  std::vector<uint8_t> bytes(300000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  {
    file_stream created(path, file_mode::create_read_write_exclusive);
    created.write(bytes.data(), bytes.size());
  }
  // Drops the file's pages from the system's cache (written back first).
  auto drop_cache = [&] {
    int fd = ::open((dir.path() / "f.bin").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  };
  for (const char* cache : {"all cached", "none cached", "some cached"}) {
    if (cache != std::string("all cached")) drop_cache();
    file_stream reader(path, file_mode::read_shared);
    reader.expect_reads(read_pattern::scattered);  // no read-ahead fills the cache behind the test's back
    if (cache == std::string("some cached")) {
      uint8_t sink[5000];
      for (int64_t at = 0; at < 300000; at += 20000) reader.read_at(at, sink, sizeof sink);
    }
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
      ASSERT_EQ(reads[i].got, expected) << cache << " " << i;
      EXPECT_TRUE(std::equal(buffers[i].begin(), buffers[i].begin() + static_cast<ptrdiff_t>(expected),
                             bytes.begin() + static_cast<ptrdiff_t>(std::min(offset, bytes.size()))))
          << cache << " " << i;
    }
    // A negative offset fails as a read there does; it never reads at the file's position.
    uint8_t byte = 0;
    read_request bad[] = {{-1, 1, &byte, 0}};
    EXPECT_THROW(reader.read_together(bad), fault) << cache;
  }
}

}  // namespace
}  // namespace idscout
