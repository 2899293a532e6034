/*
 * Pins down the text and path helpers on small fixed inputs. Encoded bytes must decode to one
 * expected text, comparison and upper-casing must cover Cyrillic as well as ASCII, and number
 * parsing must reject whatever is not wholly an in-range value. The path checks rely on the
 * process's current directory.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <vector>

#include "platform/path.h"

namespace idscout {
namespace {

// Digits are upper case without leading zeros, yet zero still keeps one digit.
TEST(Text, HexText) {
  EXPECT_EQ(hex_text(0), u"0x0");
  EXPECT_EQ(hex_text(0x78), u"0x78");
  EXPECT_EQ(hex_text(4096), u"0x1000");
  EXPECT_EQ(hex_text(0xA001), u"0xA001");
  EXPECT_EQ(hex_text(UINT64_MAX), u"0xFFFFFFFFFFFFFFFF");
}

TEST(Text, DecodesEveryEncodingToTheSameText) {
  const std::u16string expected = u"Конфигурация {1}";
  std::string utf8 = utf16_to_utf8(expected);
  EXPECT_EQ(utf8_to_utf16(utf8), expected);
  std::vector<uint8_t> le, be;
  // Each code unit is split by hand, low byte first for one buffer and high byte first for the
  // other, so the expected bytes do not depend on the machine's byte order.
  for (char16_t ch : expected) {
    le.push_back(ch & 0xFF), le.push_back(ch >> 8);
    be.push_back(ch >> 8), be.push_back(ch & 0xFF);
  }
  EXPECT_EQ(utf16le_to_utf16(le.data(), le.size()), expected);
  EXPECT_EQ(utf16be_to_utf16(be.data(), be.size()), expected);
  const uint8_t cp1251[] = {0xCA, 0xEE, 0xED, 0x20, 0x41};
  EXPECT_EQ(ansi_to_utf16(cp1251, sizeof cp1251), u"Кон A");
  // A long ASCII start is widened on its own, the rest decoded after it.
  std::vector<uint8_t> after_ascii(20, 'x');
  after_ascii.insert(after_ascii.end(), std::begin(cp1251), std::end(cp1251));
  EXPECT_EQ(ansi_to_utf16(after_ascii.data(), after_ascii.size()), std::u16string(20, u'x') + u"Кон A");
}

TEST(Text, CaseInsensitiveComparisonAndUpperCase) {
  EXPECT_TRUE(equal_ignore_case(u"Метаданные", u"МЕТАДАННЫЕ"));
  EXPECT_TRUE(equal_ignore_case(u".1cd", u".1CD"));
  EXPECT_TRUE(equal_ignore_case(u"ёлка", u"ЁЛКА"));
  EXPECT_FALSE(equal_ignore_case(u".cf", u".cfg"));
  // ASCII is compared on its own up to the first other character.
  EXPECT_TRUE(equal_ignore_case(u"Root-Ёлка", u"rOOT-ёЛКА"));
  // The strings differ at t and f, before the first non-ASCII letter.
  EXPECT_FALSE(equal_ignore_case(u"Root-Ёлка", u"Roof-Ёлка"));
  // One string ends exactly where the other leaves ASCII; this pair and its reverse check that a
  // matching prefix is not taken for equality.
  EXPECT_FALSE(equal_ignore_case(u"Root", u"Root-Ё"));
  EXPECT_FALSE(equal_ignore_case(u"Root-Ё", u"Root"));
  EXPECT_FALSE(equal_ignore_case(u"[", u"{"));  // 0x5B and 0x7B differ by the case bit but are no letters
  EXPECT_TRUE(equal_ignore_case(u"", u""));
  EXPECT_EQ(to_upper(u"root-Ёж-a1"), u"ROOT-ЁЖ-A1");
}

TEST(Text, ParseInt32) {
  EXPECT_EQ(parse_int32(u"216"), 216);
  EXPECT_EQ(parse_int32(u"-5"), -5);
  EXPECT_EQ(parse_int32(u"2147483647"), 2147483647);
  EXPECT_EQ(parse_int32(u"-2147483648"), INT32_MIN);
  // One above INT32_MAX yields no value instead of wrapping to a negative number.
  EXPECT_FALSE(parse_int32(u"2147483648"));
  EXPECT_FALSE(parse_int32(u""));
  EXPECT_FALSE(parse_int32(u"-"));
  EXPECT_FALSE(parse_int32(u"1 "));
  // Twenty digits exceed even an unsigned 64-bit integer.
  EXPECT_FALSE(parse_int32(u"99999999999999999999"));
}

TEST(Path, Extension) {
  struct row {
    std::u16string path, extension;
  };
  // The extension runs from the last dot of the final component, with its case kept. Slash,
  // backslash and drive colon each end a component, so "dir.cf/file" has none, while a name that
  // is only ".cf" is all extension.
  const row rows[] = {
      {u"base.1CD", u".1CD"},       {u"dir.cf/file", u""},       {u"a/b.cf.bak", u".bak"},
      {u"C:\\x\\y.Cf", u".Cf"},     {u"C:name.cf", u".cf"},      {u".cf", u".cf"},
      {u"dir\\.cf", u".cf"},        {u"noext", u""},             {u"d.x/e", u""},
  };
  for (const row& r : rows) EXPECT_EQ(path_extension(r.path), r.extension) << utf16_to_utf8(r.path);
}

TEST(Path, ForbiddenCharactersAndExpansion) {
  EXPECT_TRUE(path_has_forbidden_characters(u"a\"b.cf"));
  EXPECT_TRUE(path_has_forbidden_characters(u"a|b.cf"));
  EXPECT_TRUE(path_has_forbidden_characters(u"a\nb.cf"));
  EXPECT_FALSE(path_has_forbidden_characters(u"папка/a b.cf"));
  const std::u16string in_current = (std::filesystem::current_path() / "x.1cd").u16string();
  EXPECT_EQ(expand_path(u"x.1cd"), in_current);
  // A path that is already absolute comes back unchanged.
  EXPECT_EQ(expand_path(in_current), in_current);
}

}  // namespace
}  // namespace idscout
