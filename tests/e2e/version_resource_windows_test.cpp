// The version resource of the built program, read the way the file's
// properties in Explorer read it.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text.h"
#include "support/tool_runner.h"
#include "version.h"

namespace idscout {
namespace {

// The value `name` of the resource's US English, UTF-16 string table; empty when absent.
std::string string_value(const std::vector<char>& block, const std::u16string& name) {
  // The key joins the language and the code page in hexadecimal: 0409 is US English and 04B0 is
  // 1200, UTF-16. A table stored under another pair is not found and reads as empty.
  std::u16string query = u"\\StringFileInfo\\040904B0\\" + name;
  void* value = nullptr;
  UINT length = 0;
  if (!::VerQueryValueW(block.data(), reinterpret_cast<const wchar_t*>(query.c_str()), &value, &length) ||
      length == 0) {
    return {};
  }
  // VerQueryValueW points into `block` and counts a string in characters, the closing zero
  // included, so the text is copied out and its trailing zeros are dropped before comparing.
  std::u16string text(static_cast<const char16_t*>(value), length);
  while (!text.empty() && text.back() == u'\0') text.pop_back();
  return utf16_to_utf8(text);
}

TEST(VersionResource, NamesTheProductItsVersionAndTheFile) {
  std::u16string program = testing::tool_binary().u16string();
  const wchar_t* file = reinterpret_cast<const wchar_t*>(program.c_str());
  DWORD size = ::GetFileVersionInfoSizeW(file, nullptr);
  ASSERT_NE(size, 0u) << "no version resource";
  std::vector<char> block(size);
  ASSERT_TRUE(::GetFileVersionInfoW(file, 0, size, block.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixed_length = 0;
  ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixed_length));
  // Each 32-bit half packs two numbers: for 1.2.3 the MS half is 0x00010002 and the upper word of
  // the LS half is 3. The fourth number is left out, so IDSCOUT_VERSION has to have three parts.
  std::string numbers = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                        std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                        std::to_string(HIWORD(fixed->dwFileVersionLS));
  EXPECT_EQ(numbers, IDSCOUT_VERSION);
  // Comparing the raw halves covers the fourth number as well.
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);

  EXPECT_EQ(string_value(block, u"ProductName"), "idscout");
  EXPECT_EQ(string_value(block, u"FileVersion"), IDSCOUT_VERSION);
  EXPECT_EQ(string_value(block, u"ProductVersion"), IDSCOUT_VERSION);
  EXPECT_EQ(string_value(block, u"OriginalFilename"), "idscout.exe");
  EXPECT_NE(string_value(block, u"FileDescription"), "");
  EXPECT_NE(string_value(block, u"LegalCopyright").find("the idscout developers"), std::string::npos);
}

}  // namespace
}  // namespace idscout
