// A file name of any bytes: its text must give back exactly those bytes, be
// no longer than they are, hold no lone surrogate but the escapes of bytes
// (none of which may pair with what precedes it), and never show an escaped
// byte as it is.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/native_name.h"
#include "platform/visible_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::u16string text = idscout::native_name_to_utf16(bytes);
  if (idscout::utf16_to_native_name(text) != bytes) std::abort();
  if (text.size() > bytes.size()) std::abort();
  size_t escapes = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit >= 0xDC80 && unit <= 0xDCFF) {
      ++escapes;
      if (i > 0 && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF) std::abort();  // would read as a pair
    } else if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) std::abort();
      ++i;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      std::abort();  // a lone surrogate that is no byte's escape
    }
  }
  if (escapes > 0 && idscout::is_visible_text(text)) std::abort();
  return 0;
}
