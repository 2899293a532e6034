// The surrogate escape of name bytes that are not UTF-8: byte work only, the
// same on every system.
#include "platform/native_name.h"

#include <cstdint>

namespace idscout {

namespace {

// Added to a byte that cannot be decoded, so 0xE9 becomes U+DCE9. ASCII bytes decode as
// themselves, which is why the escapes in use start at 0xDC80 and not here.
constexpr char16_t kEscapeBase = 0xDC00;
constexpr char16_t kFirstEscape = 0xDC80;
constexpr char16_t kLastEscape = 0xDCFF;

bool is_continuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence at the start of `bytes` and
// its code point; 0 when the first byte starts none.
size_t utf8_sequence(std::string_view bytes, char32_t& code_point) {
  // The cast matters where char is signed: without it a byte such as 0xC3 would turn negative and
  // match none of the ranges below. The view must not be empty, as the first byte is read at once.
  const auto at = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  const uint8_t lead = at(0);
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  }
  size_t length = 0;
  uint8_t low = 0x80;  // the range of the second byte, narrowed where the lead
  uint8_t high = 0xBF;  // alone would allow overlong forms, surrogates or too large values
  // 0xC0 and 0xC1 could only start overlong forms of ASCII, and leads from 0xF5 on would pass
  // U+10FFFF, so they end in the 0 branch together with stray continuation bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // The size is tested first because a sequence cut off by the end of the name has no second byte
  // to look at.
  if (bytes.size() < length || at(1) < low || at(1) > high) return 0;
  // Keeps the payload bits of the lead: the mask is 0x1F for two bytes, 0x0F for three, 0x07 for
  // four. C3 A9 gives 3 here, then (3 << 6) | 0x29 = U+00E9.
  code_point = lead & (0xFF >> (length + 1));
  for (size_t i = 1; i < length; ++i) {
    if (!is_continuation(at(i))) return 0;
    code_point = (code_point << 6) | (at(i) & 0x3F);
  }
  return length;
}

void append_utf8(char32_t code_point, std::string& out) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

}  // namespace

std::u16string native_name_to_utf16(std::string_view bytes) {
  std::u16string text;
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    char32_t code_point = 0;
    const size_t length = utf8_sequence(bytes, code_point);
    if (length == 0) {
      // Only one byte is consumed, so decoding starts afresh at the next: E2 82 41 gives U+DCE2,
      // U+DC82 and "A", and no valid character after a broken sequence is swallowed.
      text += static_cast<char16_t>(kEscapeBase + static_cast<uint8_t>(bytes.front()));
      bytes.remove_prefix(1);
      continue;
    }
    if (code_point >= 0x10000) {
      // U+1F600 less 0x10000 is 0xF600: its upper ten bits give D83D, its lower ten DE00.
      text += static_cast<char16_t>(0xD800 + ((code_point - 0x10000) >> 10));
      text += static_cast<char16_t>(0xDC00 + ((code_point - 0x10000) & 0x3FF));
    } else {
      text += static_cast<char16_t>(code_point);
    }
    bytes.remove_prefix(length);
  }
  return text;
}

std::string utf16_to_native_name(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    // Pairs must be tested before escapes, because the second half of a pair may itself lie in
    // U+DC80..U+DCFF: D83D DC80 is U+1F480, not an escaped byte 0x80 after a lone surrogate.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      append_utf8(0x10000 + ((char32_t{unit} - 0xD800) << 10) + (text[i + 1] - 0xDC00), bytes);
      ++i;
    } else if (unit >= kFirstEscape && unit <= kLastEscape) {
      bytes += static_cast<char>(unit - kEscapeBase);
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      append_utf8(0xFFFD, bytes);
    } else {
      append_utf8(unit, bytes);
    }
  }
  return bytes;
}

}  // namespace idscout
