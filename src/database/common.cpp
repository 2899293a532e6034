/*
 * Turns raw little-endian bytes from a database file into UTF-16 text. Nothing here validates its
 * input, so damaged data still yields text of the expected shape rather than an error. The GUID
 * and date writers read their bytes out of storage order and lean on the two small nibble helpers.
 */
#include "database/common.h"

namespace idscout {

namespace {

void append_pair(std::u16string& text, uint8_t byte) {
  static constexpr char16_t kDigits[] = u"0123456789abcdef";
  text += kDigits[byte >> 4];
  text += kDigits[byte & 0xF];
}

// Both nibbles of a packed decimal byte, each as "0" plus its value.
void append_nibbles(std::u16string& text, uint8_t byte) {
  // A nibble above 9 does not fail: 0xA comes out as ':', the character after '9', so the text
  // keeps its length.
  text += static_cast<char16_t>(u'0' + (byte >> 4));
  text += static_cast<char16_t>(u'0' + (byte & 0xF));
}

}  // namespace

std::u16string code_units_le(const uint8_t* bytes, size_t units) {
  std::u16string text(units, u'\0');
  for (size_t i = 0; i < units; ++i) text[i] = static_cast<char16_t>(load_u16(bytes + 2 * i));
  return text;
}

std::u16string byte_pairs_text(std::span<const uint8_t> bytes) {
  std::u16string text;
  text.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) append_pair(text, b);
  return text;
}

std::u16string guid_text(std::span<const uint8_t, 16> bytes) {
  // Indexes into the stored bytes in output order, with -1 standing for a dash. The text starts
  // with stored byte 12, not byte 0.
  static constexpr int kOrder[] = {12, 13, 14, 15, -1, 10, 11, -1, 8, 9, -1, 0, 1, -1, 2, 3, 4, 5, 6, 7};
  std::u16string text;
  text.reserve(36);
  for (int i : kOrder) {
    if (i < 0) {
      text += u'-';
    } else {
      append_pair(text, bytes[static_cast<size_t>(i)]);
    }
  }
  return text;
}

std::u16string datetime_text(std::span<const uint8_t, 7> bytes) {
  std::u16string text;
  text.reserve(19);
  // Day, month and year are stored in the reverse of the order written: bytes 20 23 01 05 give
  // "05.01.2023".
  append_nibbles(text, bytes[3]);
  text += u'.';
  append_nibbles(text, bytes[2]);
  text += u'.';
  append_nibbles(text, bytes[0]);
  append_nibbles(text, bytes[1]);
  text += u' ';
  append_nibbles(text, bytes[4]);
  text += u':';
  append_nibbles(text, bytes[5]);
  text += u':';
  append_nibbles(text, bytes[6]);
  return text;
}

}  // namespace idscout
