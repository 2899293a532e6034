/*
 * Checks that names held as bytes survive a trip to UTF-16 and back unchanged, even when they are
 * not valid UTF-8. Hand-picked cases fix the exact text for each kind of damage, then a generated
 * sweep proves the round trip over byte strings too many to list. The last tests go the other way,
 * from text that no bytes produce and from whole paths.
 */
#include "platform/native_name.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace idscout {
namespace {

TEST(NativeName, BytesThatAreNotUtf8BecomeEscapesAndComeBackExactly) {
  struct name_case {
    std::string bytes;
    std::u16string text;
  };
  // An escape is U+DC00 plus the byte, so C1 becomes U+DCC1. Only the bytes outside a valid
  // sequence are escaped: in the row with D0 B1 FF, the first two decode to one letter and FF
  // alone becomes U+DCFF. Literals are split before a hex digit such as "A" or "c", which would
  // otherwise be read as part of the \x escape.
  const name_case cases[] = {
      {"", u""},
      {"bases/Buh/1Cv8.1CD", u"bases/Buh/1Cv8.1CD"},
      {"\xD0\x91\xD0\xB0\xD0\xB7\xD0\xB0.cf", u"База.cf"},
      {"\xC1\xE0\xE7\xE0.cf", u"\xDCC1\xDCE0\xDCE7\xDCE0.cf"},  // "База" in CP1251
      {"\xE2\xC1\xDA\xC1.cf", u"\xDCE2\xDCC1\xDCDA\xDCC1.cf"},  // "База" in KOI8-R
      {"\xE2\x82\xAC \xF0\x9F\x98\x80", u"€ \U0001F600"},
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"\xC0\xAF", u"\xDCC0\xDCAF"},                  // an overlong "/"
      {"\xE0\x80\xAF", u"\xDCE0\xDC80\xDCAF"},        // overlong in three bytes
      {"\xF0\x80\x80\xAF", u"\xDCF0\xDC80\xDC80\xDCAF"},
      {"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},        // a surrogate written as UTF-8
      {"\xED\xB2\x80", u"\xDCED\xDCB2\xDC80"},        // U+DC80 itself, so no text is taken for an escape
      {"\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},  // above U+10FFFF
      {"\xF5\x80", u"\xDCF5\xDC80"},
      {"\xE2\x82" "A", u"\xDCE2\xDC82" "A"},         // cut short
      {"a\xD0\xB1\xFF" "c", u"aб\xDCFF" "c"},
      {"\x80\xBF\xFE\xFF", u"\xDC80\xDCBF\xDCFE\xDCFF"},
  };
  for (const name_case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    EXPECT_EQ(native_name_to_utf16(c.bytes), c.text);
    EXPECT_EQ(utf16_to_native_name(c.text), c.bytes);
  }
}

TEST(NativeName, EveryShortByteStringComesBackAndNoTwoMeetInOneText) {
  // Every string of one and two bytes, and three- and four-byte strings around
  // the edges of each lead byte's ranges.
  std::vector<std::string> names;
  for (int first = 0; first < 256; ++first) {
    names.push_back(std::string(1, static_cast<char>(first)));
    // The braced form takes its length from the list, so strings holding a zero byte are tested
    // whole.
    for (int second = 0; second < 256; ++second) names.push_back({static_cast<char>(first), static_cast<char>(second)});
  }
  // Values on both sides of each limit for a second byte: 7F/80 and BF/C0 bound continuation
  // bytes, 9F/A0 matters after E0 and ED, 8F/90 after F0 and F4.
  const unsigned char edges[] = {0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF};
  for (int lead = 0xE0; lead <= 0xF7; ++lead) {
    for (unsigned char second : edges) {
      for (unsigned char third : edges) {
        names.push_back({static_cast<char>(lead), static_cast<char>(second), static_cast<char>(third)});
        for (unsigned char fourth : edges) {
          names.push_back({static_cast<char>(lead), static_cast<char>(second), static_cast<char>(third),
                           static_cast<char>(fourth)});
        }
      }
    }
  }
  std::set<std::u16string> texts;
  for (const std::string& name : names) {
    const std::u16string text = native_name_to_utf16(name);
    ASSERT_EQ(utf16_to_native_name(text), name) << ::testing::PrintToString(name);
    texts.insert(text);
  }
  // Two names sharing one text would leave fewer texts than distinct names.
  EXPECT_EQ(texts.size(), std::set<std::string>(names.begin(), names.end()).size());
}

TEST(NativeName, SurrogatesThatNoBytesGiveBecomeTheReplacementCharacter) {
  EXPECT_EQ(utf16_to_native_name(u"a\xD800" "b"), "a\xEF\xBF\xBD" "b");
  // DC7F and DD00 lie just outside the escapes' range, DC80 to DCFF, and DBFF has no low half
  // after it, so each gives its own U+FFFD.
  EXPECT_EQ(utf16_to_native_name(u"\xDC7F\xDD00\xDBFF"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  // The low half alone would be the escape for byte 80, so pairs must be matched first; together
  // they are U+10080.
  EXPECT_EQ(utf16_to_native_name(u"\xD800\xDC80"), "\xF0\x90\x82\x80");  // a pair, not an escape
}

TEST(NativeName, PathsKeepTheirText) {
  // The second path holds an escape, so a lone surrogate must survive the native form too.
  for (std::u16string text : {u"/srv/bases/База.1CD", u"C:\\Bases\\\xDCC1.cf", u"relative/x.cf"}) {
    EXPECT_EQ(native_path_text(native_path(text)), text);
  }
}

}  // namespace
}  // namespace idscout
