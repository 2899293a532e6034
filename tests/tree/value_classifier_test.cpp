#include "tree/value_classifier.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/text.h"

namespace idscout {
namespace {

struct classified {
  std::u16string text;
  tree_value_type type;
};

TEST(ValueClassifier, EachTypeAndTheOrderOfThePatterns) {
  const classified rows[] = {
      {u"", nt_empty},
      {u"12", nt_number},
      {u"-0", nt_number},
      {u"-1.5e-3", nt_number_exp},
      {u"1.", nt_number_exp},
      {u"1.5", nt_number_exp},
      {u"12e5", nt_number_exp},
      {u"12E-5", nt_number_exp},
      {u"-", nt_unknown},
      {u"--1", nt_unknown},
      {u"1e", nt_binary_plain},         // no exponent digits: only base64 characters
      {u"1.5.3", nt_unknown},
      {u"1e-", nt_unknown},
      {u".5", nt_unknown},
      {u"+1", nt_binary_plain},
      {u"12345678", nt_number},         // numbers come before base64 words
      {u"0123abcd-0123-4567-89AB-cdefCDEF0123", nt_guid},
      {u"0123abcd-0123-4567-89AB-cdefCDEF012", nt_unknown},
      {u"0123abcg-0123-4567-89AB-cdefCDEF0123", nt_unknown},
      {u"0123abcd00123-4567-89AB-cdefCDEF0123", nt_unknown},
      // A GUID is checked eight code units at a time: a fault in each group.
      {u"0123abcd-0\u066123-4567-89AB-cdefCDEF0123", nt_unknown},
      {u"0123abcd-0123-G567-89AB-cdefCDEF0123", nt_unknown},
      {u"0123abcd-0123-4567-8-AB-cdefCDEF0123", nt_unknown},
      {u"0123abcd-0123-4567-89AB-cdef:DEF0123", nt_unknown},
      {u"0123abcd-0123-4567-89AB-cdefCDEF012g", nt_unknown},
      {u"0123abcd-0123-4567-89AB-cdefCDEF01-3", nt_unknown},
      {u"#base64:", nt_binary_base64},
      {u"#base64:QUJD\r\nREVG+/==", nt_binary_base64},
      {u"#base64:QUJD REVG", nt_unknown},
      {u"123:0123456789abcdef0123456789ABCDEF", nt_link},
      {u"123:0123456789abcdef0123456789ABCDE", nt_unknown},
      {u":0123456789abcdef0123456789ABCDEF", nt_unknown},
      {u"12\r\n", nt_binary_plain},     // line breaks belong to base64 words only
      {u"QUJD\r\nREVG==", nt_binary_plain},
      {u"abc", nt_binary_plain},
      {u"#data:", nt_binary_data},
      {u"#data:AAAA", nt_binary_data},
      {u"#DATA:AAAA", nt_unknown},
      {u"1 ", nt_unknown},
      {u"a\"b{c", nt_unknown},
      {u"Ж", nt_unknown},
      {u"12Ж", nt_unknown},
      {u"\u212A", nt_unknown},          // the Kelvin sign, not the letter K
  };
  for (const classified& row : rows) {
    SCOPED_TRACE(utf16_to_utf8(row.text));
    EXPECT_EQ(classify_value(row.text), row.type);
    EXPECT_EQ(classify_value_by_patterns(row.text), row.type);
  }
}

// Values made from the characters that matter to the patterns, often shaped
// like one of the types and then altered, so that near misses are common.
class value_generator {
 public:
  explicit value_generator(uint32_t seed) : random_(seed) {}

  std::u16string next() {
    std::u16string value;
    switch (below(6)) {
      case 0:
        value = random_characters(below(12));
        break;
      case 1:
        value = random_characters(below(3)) + digits(1 + below(6)) + random_characters(below(3)) +
                digits(below(4)) + random_characters(below(2));
        break;
      case 2:
        value = hex(8) + u"-" + hex(4) + u"-" + hex(4) + u"-" + hex(4) + u"-" + hex(12);
        break;
      case 3:
        value = digits(1 + below(4)) + u":" + hex(32);
        break;
      case 4:
        value = std::u16string(below(2) ? u"#base64:" : u"#data:") + base64(below(10));
        break;
      default:
        value = base64(1 + below(10));
        break;
    }
    int edits = below(4) == 0 ? 1 + below(2) : 0;
    for (int i = 0; i < edits && !value.empty(); ++i) {
      size_t at = below(static_cast<uint32_t>(value.size()));
      switch (below(3)) {
        case 0: value[at] = pick(); break;
        case 1: value.erase(at, 1); break;
        default: value.insert(at, 1, pick()); break;
      }
    }
    return value;
  }

 private:
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(random_() % n); }

  char16_t pick() {
    // Non-ASCII digits and look-alikes, and a lone surrogate code unit.
    static const std::u16string kAlphabet = std::u16string(u"0123456789abcdefABCDEFxyzXYZeE-.:#+=/\r\n \t\"{}_"
                                                           u"\u0416\u00E9\u0661\u06F5\u0966\uFF11\u212A\u017F\u00B2") +
                                            char16_t(0xD83D);
    return kAlphabet[below(kAlphabet.size())];
  }
  std::u16string random_characters(uint32_t count) {
    std::u16string s;
    for (uint32_t i = 0; i < count; ++i) s += pick();
    return s;
  }
  std::u16string from(std::u16string_view alphabet, uint32_t count) {
    std::u16string s;
    for (uint32_t i = 0; i < count; ++i) s += alphabet[below(alphabet.size())];
    return s;
  }
  std::u16string digits(uint32_t count) { return from(u"0123456789", count); }
  std::u16string hex(uint32_t count) { return from(u"0123456789abcdefABCDEF", count); }
  std::u16string base64(uint32_t count) { return from(u"0123456789azAZ+=/\r\n", count); }

  std::mt19937 random_;
};

// The linear scan must agree with the seven expressions on every input.
TEST(ValueClassifier, ScanAgreesWithThePatternsOnGeneratedValues) {
  value_generator generator(20240601);
  std::vector<int> seen(nt_unknown + 1, 0);
  for (int i = 0; i < 100'000; ++i) {
    std::u16string value = generator.next();
    tree_value_type expected = classify_value_by_patterns(value);
    ASSERT_EQ(classify_value(value), expected) << utf16_to_utf8(value);
    ++seen[expected];
  }
  // The generator reaches every result, so each branch of the scan was compared.
  for (tree_value_type t : {nt_empty, nt_number, nt_number_exp, nt_guid, nt_binary_base64, nt_link, nt_binary_plain,
                            nt_binary_data, nt_unknown}) {
    EXPECT_GT(seen[t], 100) << t;
  }
}

// Backtracking in the second expression gives up on a few hundred digits
// followed by something else; the scan stays linear and exact on long values.
TEST(ValueClassifier, LongValuesAreClassifiedExactly) {
  const std::u16string digits(1'000'000, u'7');
  const classified rows[] = {
      {digits, nt_number},
      {u"-" + digits + u"." + digits + u"e-" + digits, nt_number_exp},
      {digits + u"x", nt_binary_plain},
      {u"-" + digits + u"x", nt_unknown},
      {digits + u"Ж", nt_unknown},
      {u"#base64:" + digits + u"\r\n", nt_binary_base64},
      {digits + u":0123456789abcdef0123456789ABCDEF", nt_link},
  };
  for (const classified& row : rows) EXPECT_EQ(classify_value(row.text), row.type) << row.text.size();
}

}  // namespace
}  // namespace idscout
