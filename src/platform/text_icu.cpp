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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/mapped_memory.h"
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

// Copies the ASCII bytes at the start of `bytes` (up to `count`) to `out` as
// code units of the same value and returns how many there were; sixteen at a
// time where the processor allows. `out` has room for `count` code units.
size_t widen_ascii(const uint8_t* bytes, size_t count, char16_t* out) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; count - i >= 16; i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    if (_mm_movemask_epi8(chunk) != 0) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(chunk, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(chunk, zero));
  }
#endif
  for (; i < count && bytes[i] < 0x80; ++i) out[i] = bytes[i];
  return i;
}

// A string of `count` code units to be written over, asked for in large pages
// when it is long (a decoded metadata text of several megabytes).
std::u16string text_of_length(size_t count) {
  std::u16string text;
  text.reserve(count);
  prefer_large_pages(text.data(), count * sizeof(char16_t));
  text.resize(count);
  return text;
}

// The text of `count` bytes in `charset`, decoded straight into the result;
// empty for a charset ICU does not know.
std::u16string decode(const char* bytes, size_t count, const char* charset) {
  if (count == 0) return {};
  UConverter* c = decoder(charset);
  if (c == nullptr) return {};
  // The charsets used here give at most one code unit per byte; others are
  // decoded again into the room they say they need.
  std::u16string text = text_of_length(count + 1);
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
  // Runs of ASCII bytes are widened here; each run of other bytes goes to
  // ICU's direct UTF-8 decoding, which replaces each ill-formed sequence as
  // its UTF-8 converter does, by U+FFFD, and is several times faster. An ASCII
  // byte never belongs to a multi-byte sequence, ill-formed or not, so the
  // runs decode as the whole text would. No byte gives more than one code
  // unit, so the text has room for all.
  const auto* in = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t count = bytes.size();
  std::u16string text = text_of_length(count);
  size_t read = 0;
  size_t written = 0;
  while (read < count) {
    const size_t ascii = widen_ascii(in + read, count - read, text.data() + written);
    read += ascii;
    written += ascii;
    if (read == count) break;
    size_t end = read;
    while (end < count && in[end] >= 0x80) ++end;
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(text.data() + written), static_cast<int32_t>(count - written),
                         &length, bytes.data() + read, static_cast<int32_t>(end - read), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return decode(bytes.data(), bytes.size(), "UTF-8");
    written += static_cast<size_t>(length);
    read = end;
  }
  text.resize(written);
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
  // The code page keeps ASCII as it is, one byte to a character: the ASCII
  // start of the text (all of a table description, as a rule) is widened
  // here, the rest decoded by ICU.
  std::u16string text(count, u'\0');
  const size_t ascii = widen_ascii(bytes, count, text.data());
  if (ascii == count) return text;
  // Every byte gives a character, so an empty rest means ICU could not decode.
  const std::u16string rest = decode(reinterpret_cast<const char*>(bytes) + ascii, count - ascii, "windows-1251");
  if (rest.empty()) return {};
  text.resize(ascii);
  text += rest;  // within the room already there: one character a byte
  return text;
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
  // Case folding maps ASCII letters to their lower case and every other ASCII
  // code unit to itself, so two ASCII texts (record and file names, as a rule)
  // are compared here; any other code unit takes ICU's full folding.
  size_t i = 0;
  for (; i < a.size() && i < b.size(); ++i) {
    char16_t x = a[i];
    char16_t y = b[i];
    if ((x | y) >= 0x80) break;
    if (static_cast<unsigned>(x - u'A') < 26u) x = static_cast<char16_t>(x + (u'a' - u'A'));
    if (static_cast<unsigned>(y - u'A') < 26u) y = static_cast<char16_t>(y + (u'a' - u'A'));
    if (x != y) return false;
  }
  if (i == a.size() && i == b.size()) return true;
  // One text has ended; what the other has left folds to one code unit or more.
  if (i == a.size() || i == b.size()) return false;
  return alias(a.substr(i)).caseCompare(alias(b.substr(i)), U_FOLD_CASE_DEFAULT) == 0;
}

std::u16string to_upper(std::u16string_view text) {
  icu::UnicodeString copy(reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()));
  copy.toUpper(icu::Locale::getDefault());
  return std::u16string(reinterpret_cast<const char16_t*>(copy.getBuffer()), static_cast<size_t>(copy.length()));
}

}  // namespace idscout
