// The text helpers that need no character-set tables: the same on every system.
#include <cstdint>
#include <string>

#include "platform/text.h"

namespace idscout {

std::optional<int32_t> parse_int32(std::u16string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  if (i == text.size()) return std::nullopt;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    char16_t ch = text[i];
    if (ch < u'0' || ch > u'9') return std::nullopt;
    value = value * 10 + (ch - u'0');
    if (value > int64_t{2147483648}) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
  return static_cast<int32_t>(value);
}

std::u16string decimal_text(int64_t value) { return ascii_to_utf16(std::to_string(value)); }
std::u16string decimal_text(uint64_t value) { return ascii_to_utf16(std::to_string(value)); }

std::u16string hex_text(uint64_t value) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  char16_t digits[16];
  int count = 0;
  do {
    digits[count++] = kDigits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  std::u16string text = u"0x";
  while (count > 0) text += digits[--count];
  return text;
}

std::u16string ascii_to_utf16(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Of the ASCII characters only "i" upper-cases differently under some locale.
bool plain_ascii_upper_case() { return to_upper(u"i") == u"I"; }

}  // namespace idscout
