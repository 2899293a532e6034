// The text conversions and comparisons of the platform layer, built on the
// Windows national-language functions.
#include <windows.h>

#include <climits>
#include <new>

#include "platform/text.h"

namespace idscout {

namespace {

const wchar_t* wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }
wchar_t* wide(char16_t* text) { return reinterpret_cast<wchar_t*>(text); }

// A length the Windows functions take; longer texts cannot exist in a 32-bit process.
int api_length(size_t count) {
  if (count > static_cast<size_t>(INT_MAX)) throw std::bad_alloc();
  return static_cast<int>(count);
}

// The code page a character-set name stands for: "UTF-8", "cpNNN", "IBMNNN",
// "windows-NNNN" and the like, letter case ignored; 0 for a name it does not
// know or a code page the system lacks.
UINT code_page_of(const std::string& charset) {
  std::string name;
  for (char ch : charset) {
    if (ch != '-' && ch != '_') name += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
  }
  if (name == "utf8") return CP_UTF8;
  for (const char* prefix : {"cp", "ibm", "windows"}) {
    std::string_view p(prefix);
    if (name.size() > p.size() && name.size() <= p.size() + 5 && name.compare(0, p.size(), p) == 0) {
      UINT number = 0;
      for (size_t i = p.size(); i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
        number = number * 10 + static_cast<UINT>(name[i] - '0');
      }
      return ::IsValidCodePage(number) ? number : 0;
    }
  }
  return 0;
}

// Code pages that refuse the flags and the default character of 8-bit ones.
bool takes_no_flags(UINT code_page) {
  return code_page == CP_UTF8 || code_page == CP_UTF7 || code_page == 42 || code_page == 54936 ||
         (code_page >= 50220 && code_page <= 50229) || (code_page >= 57002 && code_page <= 57011);
}

std::u16string decode(UINT code_page, const char* bytes, size_t count) {
  if (count == 0) return {};
  int length = api_length(count);
  int needed = ::MultiByteToWideChar(code_page, 0, bytes, length, nullptr, 0);
  if (needed <= 0) return std::u16string(count, u'\uFFFD');
  std::u16string text(static_cast<size_t>(needed), u'\0');
  int written = ::MultiByteToWideChar(code_page, 0, bytes, length, wide(text.data()), needed);
  text.resize(static_cast<size_t>(written > 0 ? written : 0));
  return text;
}

// The order of the two bytes of each UTF-16 code unit.
enum class byte_order { little_endian, big_endian };

std::u16string decode_utf16(const uint8_t* bytes, size_t count, byte_order order) {
  std::u16string text;
  text.reserve(count / 2 + count % 2);
  auto unit_at = [&](size_t i) -> char16_t {
    const uint8_t* pair = bytes + 2 * i;
    return order == byte_order::big_endian ? static_cast<char16_t>(pair[0] << 8 | pair[1])
                                           : static_cast<char16_t>(pair[1] << 8 | pair[0]);
  };
  const size_t units = count / 2;
  for (size_t i = 0; i < units; ++i) {
    char16_t unit = unit_at(i);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
      char16_t next = unit_at(i + 1);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        text += unit;
        text += next;
        ++i;
        continue;
      }
    }
    text += unit >= 0xD800 && unit <= 0xDFFF ? u'\uFFFD' : unit;
  }
  if (count % 2 != 0) text += u'\uFFFD';
  return text;
}

bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::u16string utf8_to_utf16(std::string_view bytes) { return decode(CP_UTF8, bytes.data(), bytes.size()); }

std::string utf16_to_utf8(std::u16string_view text) {
  if (text.empty()) return {};
  int length = api_length(text.size());
  int needed = ::WideCharToMultiByte(CP_UTF8, 0, wide(text.data()), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return {};
  std::string out(static_cast<size_t>(needed), '\0');
  int written = ::WideCharToMultiByte(CP_UTF8, 0, wide(text.data()), length, out.data(), needed, nullptr, nullptr);
  out.resize(static_cast<size_t>(written > 0 ? written : 0));
  return out;
}

std::u16string utf16le_to_utf16(const uint8_t* bytes, size_t count) {
  return decode_utf16(bytes, count, byte_order::little_endian);
}

std::u16string utf16be_to_utf16(const uint8_t* bytes, size_t count) {
  return decode_utf16(bytes, count, byte_order::big_endian);
}

std::u16string ansi_to_utf16(const uint8_t* bytes, size_t count) {
  return decode(CP_ACP, reinterpret_cast<const char*>(bytes), count);
}

std::u16string charset_to_utf16(std::string_view bytes, const std::string& charset) {
  UINT code_page = code_page_of(charset);
  return decode(code_page != 0 ? code_page : CP_UTF8, bytes.data(), bytes.size());
}

std::string utf16_to_charset(std::u16string_view text, const std::string& charset, size_t max_bytes) {
  UINT code_page = code_page_of(charset);
  if (code_page == 0) code_page = CP_UTF8;
  const bool plain = takes_no_flags(code_page);
  std::string out;
  char piece[16];
  // One character at a time, so that the text is cut on a character boundary.
  for (size_t i = 0; i < text.size();) {
    size_t units = is_high_surrogate(text[i]) && i + 1 < text.size() && is_low_surrogate(text[i + 1]) ? 2 : 1;
    int written = 0;
    if (units == 2 || !(is_high_surrogate(text[i]) || is_low_surrogate(text[i]))) {
      BOOL used_default = FALSE;
      written = ::WideCharToMultiByte(code_page, plain ? 0 : WC_NO_BEST_FIT_CHARS, wide(text.data() + i),
                                      static_cast<int>(units), piece, sizeof piece, plain ? nullptr : "?",
                                      plain ? nullptr : &used_default);
      if (used_default) written = 0;
    }
    if (written <= 0) {
      piece[0] = '?';
      written = 1;
    }
    if (out.size() + static_cast<size_t>(written) > max_bytes) break;
    out.append(piece, static_cast<size_t>(written));
    i += units;
  }
  return out;
}

const std::string& console_charset() {
  static const std::string charset = "cp" + std::to_string(::GetOEMCP());
  return charset;
}

bool equal_ignore_case(std::u16string_view a, std::u16string_view b) {
  if (a.empty() || b.empty()) return a.empty() && b.empty();
  return ::CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, wide(a.data()), api_length(a.size()), wide(b.data()),
                          api_length(b.size())) == CSTR_EQUAL;
}

std::u16string to_upper(std::u16string_view text) {
  if (text.empty()) return {};
  int length = api_length(text.size());
  int needed = ::LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_UPPERCASE, wide(text.data()), length, nullptr, 0);
  if (needed <= 0) return std::u16string(text);
  std::u16string upper(static_cast<size_t>(needed), u'\0');
  int written =
      ::LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_UPPERCASE, wide(text.data()), length, wide(upper.data()), needed);
  if (written <= 0) return std::u16string(text);
  upper.resize(static_cast<size_t>(written));
  return upper;
}

}  // namespace idscout
