// Conversions that every system's side of the text layer must agree on:
// damaged input becomes U+FFFD, and the character sets go by their usual names.
#include <gtest/gtest.h>

#include <vector>

#include "platform/text.h"

namespace idscout {
namespace {

std::vector<uint8_t> bytes(std::initializer_list<int> values) { return std::vector<uint8_t>(values.begin(), values.end()); }

TEST(TextConversion, DamagedUtf16BecomesReplacementCharacters) {
  struct row {
    const char* what;
    std::vector<uint8_t> le;  // the big-endian form is the same bytes pairwise swapped
    std::u16string text;
  };
  const row rows[] = {
      {"pair", bytes({0x3D, 0xD8, 0x00, 0xDE}), u"\U0001F600"},
      {"odd last byte", bytes({0x41, 0x00, 0x42}), u"A\uFFFD"},
      {"high surrogate last", bytes({0x41, 0x00, 0x3D, 0xD8}), u"A\uFFFD"},
      {"high surrogate before a letter", bytes({0x3D, 0xD8, 0x41, 0x00}), u"\uFFFDA"},
      {"low surrogate alone", bytes({0x00, 0xDE, 0x41, 0x00}), u"\uFFFDA"},
      {"empty", bytes({}), u""},
  };
  for (const row& r : rows) {
    std::vector<uint8_t> be = r.le;
    for (size_t i = 0; i + 1 < be.size(); i += 2) std::swap(be[i], be[i + 1]);
    EXPECT_EQ(utf16le_to_utf16(r.le.data(), r.le.size()), r.text) << r.what;
    EXPECT_EQ(utf16be_to_utf16(be.data(), be.size()), r.text) << r.what;
  }
}

TEST(TextConversion, DamagedUtf8BecomesReplacementCharacters) {
  EXPECT_EQ(utf8_to_utf16("a\xFF" "b"), u"a\uFFFDb");
  EXPECT_EQ(utf8_to_utf16("\xD0\x96\xD0"), u"Ж\uFFFD");
  EXPECT_EQ(utf16_to_utf8(u"Ж\U0001F600"), "\xD0\x96\xF0\x9F\x98\x80");
}

// ASCII runs are widened sixteen bytes at a time and the bytes between them
// decoded on their own: sequences on either side of a sixteen-byte boundary,
// and damage next to long ASCII runs, decode as in a short text.
TEST(TextConversion, Utf8BetweenLongAsciiRuns) {
  const std::string a15(15, 'a');
  const std::u16string w15(15, u'a');
  const std::string a40(40, 'b');
  const std::u16string w40(40, u'b');
  struct row {
    std::string utf8;
    std::u16string text;
  };
  const row rows[] = {
      {a15 + "\xD0\x96" + a15, w15 + u"Ж" + w15},
      {a40 + "\xF0\x9F\x98\x80" + "xyz", w40 + u"\U0001F600xyz"},
      {a40 + "\xFF" + a40 + "\xD0", w40 + u"\uFFFD" + w40 + u"\uFFFD"},
      {"\xD0\x9A\xD0\xBE\xD0\xBD " + a40 + " \xD1\x84", u"Кон " + w40 + u" ф"},
      {a40 + std::string(1, '\0') + a15, w40 + std::u16string(1, u'\0') + w15},
  };
  for (const row& r : rows) EXPECT_EQ(utf8_to_utf16(r.utf8), r.text) << r.utf8;
}

TEST(TextConversion, CharacterSetsByName) {
  struct row {
    std::string charset;
    std::u16string text;
    std::string encoded;
  };
  const row rows[] = {
      {"cp866", u"Ёж", "\xF0\xA6"},
      {"IBM866", u"Ёж", "\xF0\xA6"},
      {"windows-1251", u"Ёж", "\xA8\xE6"},
      {"UTF-8", u"Ёж", "\xD0\x81\xD0\xB6"},
  };
  for (const row& r : rows) {
    EXPECT_EQ(utf16_to_charset(r.text, r.charset), r.encoded) << r.charset;
    EXPECT_EQ(charset_to_utf16(r.encoded, r.charset), r.text) << r.charset;
  }
  // A set the system does not know writes UTF-8.
  for (const char* unknown : {"no-such-set", "cp99999"}) EXPECT_EQ(utf16_to_charset(u"Ж", unknown), "\xD0\x96") << unknown;
  // A character outside the BMP that the set lacks is one "?", not one per code unit.
  EXPECT_EQ(utf16_to_charset(u"a\U0001F600b", "cp866"), "a?b");
  // The cut never splits a character.
  EXPECT_EQ(utf16_to_charset(u"ЖЖ", "UTF-8", 3), "\xD0\x96");
  EXPECT_EQ(utf16_to_charset(u"a\U0001F600", "UTF-8", 4), "a");
}

}  // namespace
}  // namespace idscout
