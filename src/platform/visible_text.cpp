#include "platform/visible_text.h"

namespace idscout {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool is_high_surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The escape of the character at `text[i]`, or empty when it is kept; `i`
// moves past a surrogate pair, which is always kept.
std::u16string escape_of(std::u16string_view text, size_t& i) {
  const char16_t c = text[i];
  if (is_high_surrogate(c) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
    ++i;
    return {};
  }
  const auto hex = [](unsigned value, int digits) {
    std::u16string out;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += static_cast<char16_t>(kHexDigits[(value >> shift) & 0xF]);
    return out;
  };
  switch (c) {
    case u'\\': return u"\\\\";
    case u'\n': return u"\\n";
    case u'\t': return u"\\t";
    case u'\r': return u"\\r";
    case 0x1B: return u"\\e";
    default: break;
  }
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return u"\\x" + hex(c, 2);
  if (c >= 0xDC80 && c <= 0xDCFF) return u"\\x" + hex(c - 0xDC00, 2);
  if (is_high_surrogate(c) || is_low_surrogate(c) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
      c == 0x2028 || c == 0x2029) {
    return u"\\u" + hex(c, 4);
  }
  return {};
}

}  // namespace

std::u16string visible_text(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const size_t start = i;
    std::u16string escape = escape_of(text, i);
    if (escape.empty()) {
      out.append(text.substr(start, i - start + 1));
    } else {
      out += escape;
    }
  }
  return out;
}

bool is_visible_text(std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (!escape_of(text, i).empty()) return false;
  }
  return true;
}

}  // namespace idscout
