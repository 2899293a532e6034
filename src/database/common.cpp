#include "database/common.h"

namespace idscout {

std::u16string hex_text(uint64_t value) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  char16_t digits[16];
  int n = 0;
  do {
    digits[n++] = kDigits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  std::u16string text = u"0x";
  while (n > 0) text += digits[--n];
  return text;
}

}  // namespace idscout
