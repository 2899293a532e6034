// The text conversions and comparisons of the platform layer, built on ICU.
#include <langinfo.h>
#include <locale.h>
#include <unicode/locid.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/text.h"

namespace idscout {

namespace {

struct converter_closer {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using converter = std::unique_ptr<UConverter, converter_closer>;

converter open_converter(const std::string& charset) {
  UErrorCode status = U_ZERO_ERROR;
  converter c(ucnv_open(charset.c_str(), &status));
  if (U_FAILURE(status)) {
    status = U_ZERO_ERROR;
    c.reset(ucnv_open("UTF-8", &status));
  }
  status = U_ZERO_ERROR;
  ucnv_setSubstChars(c.get(), "?", 1, &status);
  ucnv_setFallback(c.get(), false);
  return c;
}

// The decoder of `charset`, opened on its first use and kept for the thread:
// opening one costs more than decoding a table description. Opened with ICU's
// defaults, as icu::UnicodeString's decoding constructor opens it. Null when
// ICU knows no such charset.
UConverter* decoder(const char* charset) {
  thread_local std::vector<std::pair<std::string, converter>> opened;
  for (auto& [name, c] : opened)
    if (name == charset) return c.get();
  UErrorCode status = U_ZERO_ERROR;
  converter c(ucnv_open(charset, &status));
  if (U_FAILURE(status)) return nullptr;
  opened.emplace_back(charset, std::move(c));
  return opened.back().second.get();
}

// The text of `count` bytes in `charset`, decoded straight into the result;
// empty for a charset ICU does not know.
std::u16string decode(const char* bytes, size_t count, const char* charset) {
  if (count == 0) return {};
  UConverter* c = decoder(charset);
  if (c == nullptr) return {};
  // The charsets used here give at most one code unit per byte; others are
  // decoded again into the room they say they need.
  std::u16string text(count + 1, u'\0');
  for (;;) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucnv_toUChars(c, reinterpret_cast<UChar*>(text.data()), static_cast<int32_t>(text.size()),
                                         bytes, static_cast<int32_t>(count), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && static_cast<size_t>(length) >= text.size()) {
      text.assign(static_cast<size_t>(length) + 1, u'\0');
      continue;
    }
    if (U_FAILURE(status)) return {};
    text.resize(static_cast<size_t>(length));
    return text;
  }
}

icu::UnicodeString alias(std::u16string_view text) {
  return icu::UnicodeString(false, reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()));
}

std::string environment_locale_name() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return "C";
}

}  // namespace

std::u16string utf8_to_utf16(std::string_view bytes) {
  if (bytes.empty()) return {};
  // ICU's direct UTF-8 decoding replaces each ill-formed sequence as its UTF-8
  // converter does, by U+FFFD, and is several times faster.
  std::u16string text(bytes.size(), u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strFromUTF8WithSub(reinterpret_cast<UChar*>(text.data()), static_cast<int32_t>(text.size()), &length,
                       bytes.data(), static_cast<int32_t>(bytes.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return decode(bytes.data(), bytes.size(), "UTF-8");
  text.resize(static_cast<size_t>(length));
  return text;
}

std::string utf16_to_utf8(std::u16string_view text) {
  std::string out;
  alias(text).toUTF8String(out);
  return out;
}

std::u16string utf16le_to_utf16(const uint8_t* bytes, size_t count) {
  return decode(reinterpret_cast<const char*>(bytes), count, "UTF-16LE");
}

std::u16string utf16be_to_utf16(const uint8_t* bytes, size_t count) {
  return decode(reinterpret_cast<const char*>(bytes), count, "UTF-16BE");
}

std::u16string ansi_to_utf16(const uint8_t* bytes, size_t count) {
  return decode(reinterpret_cast<const char*>(bytes), count, "windows-1251");
}

std::u16string charset_to_utf16(std::string_view bytes, const std::string& charset) {
  return decode(bytes.data(), bytes.size(), charset.c_str());
}

std::string utf16_to_charset(std::u16string_view text, const std::string& charset, size_t max_bytes) {
  converter c = open_converter(charset);
  std::string out;
  const auto* units = reinterpret_cast<const UChar*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  char piece[32];
  for (int32_t i = 0; i < length;) {
    int32_t start = i;
    UChar32 code_point;
    U16_NEXT(units, i, length, code_point);
    (void)code_point;
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = ucnv_fromUChars(c.get(), piece, sizeof piece, units + start, i - start, &status);
    if (U_FAILURE(status) || n <= 0) {
      piece[0] = '?';
      n = 1;
    }
    if (out.size() + static_cast<size_t>(n) > max_bytes) break;
    out.append(piece, static_cast<size_t>(n));
  }
  return out;
}

const std::string& console_charset() {
  static const std::string charset = [] {
    std::string name = environment_locale_name();
    if (name == "C" || name == "POSIX") return std::string("UTF-8");
    locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr)) return std::string("UTF-8");
    std::string codeset = nl_langinfo_l(CODESET, loc);
    freelocale(loc);
    if (codeset.empty()) return std::string("UTF-8");
    return codeset;
  }();
  return charset;
}

bool equal_ignore_case(std::u16string_view a, std::u16string_view b) {
  return alias(a).caseCompare(alias(b), U_FOLD_CASE_DEFAULT) == 0;
}

std::u16string to_upper(std::u16string_view text) {
  icu::UnicodeString copy(reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()));
  copy.toUpper(icu::Locale::getDefault());
  return std::u16string(reinterpret_cast<const char16_t*>(copy.getBuffer()), static_cast<size_t>(copy.length()));
}

}  // namespace idscout
