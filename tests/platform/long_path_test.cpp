#include "platform/long_path.h"

#include <gtest/gtest.h>

#include "platform/text.h"

namespace idscout {
namespace {

struct long_path_case {
  std::u16string path;
  std::u16string current_directory;
  std::u16string expected;
};

TEST(LongPath, MadeFromTheFullPath) {
  const std::u16string cwd = u"C:\\Work\\Базы";
  const std::u16string unc_cwd = u"\\\\server\\share\\bases";
  const std::u16string long_name(300, u'x');
  const long_path_case cases[] = {
      // Drive paths, whatever the slashes.
      {u"C:\\Bases\\Trade\\1Cv8.1CD", cwd, u"\\\\?\\C:\\Bases\\Trade\\1Cv8.1CD"},
      {u"d:/Выгрузки/1Cv8.cf", cwd, u"\\\\?\\d:\\Выгрузки\\1Cv8.cf"},
      {u"C:\\\\Bases//Trade\\/a.cf", cwd, u"\\\\?\\C:\\Bases\\Trade\\a.cf"},
      {u"C:\\", cwd, u"\\\\?\\C:\\"},
      {u"C:\\Bases\\", cwd, u"\\\\?\\C:\\Bases\\"},
      {u"C:\\" + long_name + u"\\a.cf", cwd, u"\\\\?\\C:\\" + long_name + u"\\a.cf"},
      // "." and "..", never above the root.
      {u"C:\\Bases\\.\\Old\\..\\a.cf", cwd, u"\\\\?\\C:\\Bases\\a.cf"},
      {u"C:\\..\\..\\a.cf", cwd, u"\\\\?\\C:\\a.cf"},
      {u"C:\\Bases\\Old\\..", cwd, u"\\\\?\\C:\\Bases"},
      // Relative paths, against the current directory, its root or its drive.
      {u"a.cf", cwd, u"\\\\?\\C:\\Work\\Базы\\a.cf"},
      {u"Trade/1Cv8.1CD", cwd, u"\\\\?\\C:\\Work\\Базы\\Trade\\1Cv8.1CD"},
      {u".\\a.cf", cwd, u"\\\\?\\C:\\Work\\Базы\\a.cf"},
      {u"..\\..\\..\\a.cf", cwd, u"\\\\?\\C:\\a.cf"},
      {u"..\\Old\\a.cf", cwd + u"\\", u"\\\\?\\C:\\Work\\Old\\a.cf"},
      {u"\\Bases\\a.cf", cwd, u"\\\\?\\C:\\Bases\\a.cf"},
      {u"/a.cf", cwd, u"\\\\?\\C:\\a.cf"},
      {u"c:a.cf", cwd, u"\\\\?\\C:\\Work\\Базы\\a.cf"},
      {u"C:..\\a.cf", cwd, u"\\\\?\\C:\\Work\\a.cf"},
      {u"a.cf", u"C:\\", u"\\\\?\\C:\\a.cf"},
      {u"a.cf", u"\\\\?\\C:\\" + long_name, u"\\\\?\\C:\\" + long_name + u"\\a.cf"},
      // A trailing dot goes from a folder's name, trailing dots and blanks from the last name.
      {u"C:\\Bases.\\a.cf. . ", cwd, u"\\\\?\\C:\\Bases\\a.cf"},
      {u"C:\\...\\a.cf", cwd, u"\\\\?\\C:\\...\\a.cf"},
      // Network paths.
      {u"\\\\server\\share\\Bases\\1Cv8.1CD", cwd, u"\\\\?\\UNC\\server\\share\\Bases\\1Cv8.1CD"},
      {u"//server/share/a.cf", cwd, u"\\\\?\\UNC\\server\\share\\a.cf"},
      {u"\\\\server\\share\\..\\..\\a.cf", cwd, u"\\\\?\\UNC\\server\\share\\a.cf"},
      {u"a.cf", unc_cwd, u"\\\\?\\UNC\\server\\share\\bases\\a.cf"},
      {u"\\a.cf", unc_cwd, u"\\\\?\\UNC\\server\\share\\a.cf"},
      {u"..\\..\\a.cf", unc_cwd, u"\\\\?\\UNC\\server\\share\\a.cf"},
      {u"a.cf", u"\\\\?\\UNC\\server\\share", u"\\\\?\\UNC\\server\\share\\a.cf"},
  };
  for (const long_path_case& c : cases) {
    EXPECT_EQ(utf16_to_utf8(long_path(c.path, c.current_directory)), utf16_to_utf8(c.expected))
        << utf16_to_utf8(c.path) << " in " << utf16_to_utf8(c.current_directory);
  }
}

TEST(LongPath, LeftAsGiven) {
  const std::u16string cwd = u"C:\\Work";
  const std::u16string unchanged[] = {
      // Already in a device form.
      u"\\\\?\\C:\\Bases\\..\\a.cf",
      u"\\\\?\\UNC\\server\\share\\a.cf",
      u"\\\\.\\PhysicalDrive0",
      u"//./COM1",
      u"\\??\\C:\\a.cf",
      // Device names, in any folder, with an extension, in any case.
      u"CON",
      u"nul",
      u"NUL.cf",
      u"C:\\Bases\\aux.1cd",
      u"com1.cf",
      u"LPT9",
      u"con .cf",
      u"C:nul",
      u"CONOUT$",
      // Relative to another drive's own current directory.
      u"D:a.cf",
      // Not to be made full.
      u"",
      u"\\\\server",
      u"\\\\server\\",
      u"\\\\\\a.cf",
  };
  for (const std::u16string& path : unchanged) {
    EXPECT_EQ(utf16_to_utf8(long_path(path, cwd)), utf16_to_utf8(path));
  }
  // A relative path with no full current directory to go by.
  EXPECT_EQ(utf16_to_utf8(long_path(u"a.cf", u"")), "a.cf");
  EXPECT_EQ(utf16_to_utf8(long_path(u"a.cf", u"Work")), "a.cf");
}

TEST(LongPath, NamesCloseToDevicesAreFiles) {
  for (const char16_t* name : {u"COM10.cf", u"CONSOLE.cf", u"com0.cf", u"nul1.cf", u"lpt.1cd"}) {
    EXPECT_EQ(utf16_to_utf8(long_path(name, u"C:\\Work")), utf16_to_utf8(u"\\\\?\\C:\\Work\\" + std::u16string(name)));
  }
}

}  // namespace
}  // namespace idscout
