#include "platform/visible_text.h"

#include <gtest/gtest.h>

namespace idscout {
namespace {

TEST(VisibleText, EscapesWhatCouldBreakALineOrSteerATerminal) {
  struct escape_case {
    std::u16string text;
    std::u16string shown;
  };
  const escape_case cases[] = {
      {u"Бухгалтерия (3.0.150.22)", u"Бухгалтерия (3.0.150.22)"},
      {u"a\nb\tc\rd", u"a\\nb\\tc\\rd"},
      {u"a\x1B[2K\rb", u"a\\e[2K\\rb"},
      {u"C:\\bases\\Buh", u"C:\\\\bases\\\\Buh"},
      {std::u16string(u"nul\0x", 5), u"nul\\x00x"},
      {u"\x01\x1F\x7F", u"\\x01\\x1F\\x7F"},
      {u"\x85\x9B", u"\\x85\\x9B"},  // C1, CSI among them
      {u"\u00A0\u00FF", u"\u00A0\u00FF"},
      {u"a\u202Eb\u2066c\u2069", u"a\\u202Eb\\u2066c\\u2069"},
      {u"\u2028\u2029", u"\\u2028\\u2029"},
      {u"name\xDCCA\xDCEE.1cd", u"name\\xCA\\xEE.1cd"},  // bytes of a name that is not UTF-8
      {u"\xD800x\xDFFF", u"\\uD800x\\uDFFF"},             // other lone surrogates
      {u"\U0001F600", u"\U0001F600"},                     // a pair is kept
      {u"\\x41", u"\\\\x41"},                             // a backslash never starts an escape of its own
  };
  for (const escape_case& c : cases) {
    EXPECT_EQ(visible_text(c.text), c.shown);
    EXPECT_EQ(is_visible_text(c.text), c.text == c.shown);
  }
}

}  // namespace
}  // namespace idscout
