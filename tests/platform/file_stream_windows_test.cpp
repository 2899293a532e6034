// File sharing as Windows gives it: a database is read with other programs
// allowed to read and write; an exclusive opening shuts everyone else out.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/fault.h"
#include "platform/path.h"
#include "platform/stream.h"
#include "platform/text.h"
#include "support/tool_runner.h"

namespace idscout {
namespace {

// Whether another program could open the file now with `access`, sharing everything.
bool others_can_open(const std::u16string& path, DWORD access) {
  HANDLE handle = ::CreateFileW(reinterpret_cast<const wchar_t*>(path.c_str()), access,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(handle);
  return true;
}

TEST(FileSharing, SharedReadingLetsOthersReadAndWrite) {
  testing::temp_dir dir;
  std::u16string path = dir.write("f.bin", {'a', 'b', 'c'}).u16string();
  file_stream reader(path, file_mode::read_shared);
  EXPECT_TRUE(others_can_open(path, GENERIC_READ));
  EXPECT_TRUE(others_can_open(path, GENERIC_READ | GENERIC_WRITE));
  file_stream second(path, file_mode::read_shared);
  EXPECT_EQ(second.size(), 3);
  // An exclusive opening cannot be had while anyone else has the file open.
  EXPECT_THROW(file_stream(path, file_mode::read_write_exclusive), fault);
}

TEST(FileSharing, ExclusiveOpeningShutsOutEveryOtherOpening) {
  testing::temp_dir dir;
  std::u16string path = (dir.path() / "f.cf").u16string();
  file_stream exclusive(path, file_mode::create_read_write_exclusive);
  EXPECT_FALSE(others_can_open(path, GENERIC_READ));
  EXPECT_THROW(file_stream(path, file_mode::read_shared), fault);
  EXPECT_THROW(file_stream(path, file_mode::read_write_exclusive), fault);
}

TEST(FileSharing, DevicesAreNotOpenedAsFiles) {
  for (const char16_t* name : {u"NUL", u"nul.cf", u"CON"}) {
    EXPECT_THROW(file_stream(name, file_mode::read_shared), fault) << utf16_to_utf8(name);
    EXPECT_THROW(file_stream(name, file_mode::read_write_exclusive), fault) << utf16_to_utf8(name);
  }
}

TEST(LongPaths, FilesOpenThroughTheLongFormAndReportsNameThePathAsGiven) {
  testing::temp_dir dir;
  // A folder path past the old limit of 260 characters, reached with slashes and "..".
  std::filesystem::path folder = dir.path();
  for (int i = 0; i < 4; ++i) folder /= std::u16string(80, static_cast<char16_t>(u'а' + i));
  std::filesystem::create_directories(folder);
  std::u16string path = (folder / "f.bin").u16string();
  ASSERT_GT(path.size(), 300u);
  { file_stream(path, file_mode::create_read_write_exclusive).write("abc", 3); }
  std::u16string winding = folder.u16string() + u"/../" + folder.filename().u16string() + u"/./f.bin";
  EXPECT_EQ(file_stream(winding, file_mode::read_shared).size(), 3);
  EXPECT_TRUE(file_exists(winding));

  std::u16string missing = folder.u16string() + u"/../missing.cf";
  try {
    file_stream stream(missing, file_mode::read_shared);
    ADD_FAILURE() << "a missing file opened";
  } catch (const fault& failure) {
    EXPECT_NE(failure.description().find(missing), std::u16string::npos) << utf16_to_utf8(failure.description());
    EXPECT_EQ(failure.description().find(u"\\\\?\\"), std::u16string::npos);
  }
}

}  // namespace
}  // namespace idscout
