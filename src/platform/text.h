#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace idscout {

// Text inside the system is UTF-16. Conversions never fail: bytes that are
// invalid in the source encoding become U+FFFD.
std::u16string utf8_to_utf16(std::string_view bytes);
std::string utf16_to_utf8(std::u16string_view text);
std::u16string utf16le_to_utf16(const uint8_t* bytes, size_t count);
std::u16string utf16be_to_utf16(const uint8_t* bytes, size_t count);
// The system's ANSI code page to UTF-16: windows-1251 on POSIX systems, the
// code page Windows names ANSI there (1251 on a Russian system).
std::u16string ansi_to_utf16(const uint8_t* bytes, size_t count);

// Converts to the named 8-bit or multi-byte character set without best-fit
// mapping: a character the set lacks becomes "?". At most `max_bytes` bytes
// are produced, cut on a character boundary.
std::string utf16_to_charset(std::u16string_view text, const std::string& charset,
                             size_t max_bytes = SIZE_MAX);
// Converts from the named character set to UTF-16.
std::u16string charset_to_utf16(std::string_view bytes, const std::string& charset);

// The console's character set, computed once: on POSIX systems the locale's
// one, taken as UTF-8 when the locale is plain C/POSIX; on Windows the OEM code
// page, named "cpNNN".
const std::string& console_charset();

// Case-insensitive equality under the user's locale, Cyrillic and Latin alike.
bool equal_ignore_case(std::u16string_view a, std::u16string_view b);
// Upper-cases with the full Unicode rules of the user's locale.
std::u16string to_upper(std::u16string_view text);
// True when to_upper turns every ASCII text into its plain ASCII capitals, as
// it does under every locale but the Turkic ones (where "i" becomes "İ"), so
// that a caller may upper-case ASCII text itself. Asks to_upper on each call.
bool plain_ascii_upper_case();

// Decimal text to integer: an optional sign followed by decimal digits and
// nothing else; empty when the text does not convert or does not fit in 32 bits.
std::optional<int32_t> parse_int32(std::u16string_view text);

// The decimal text of a number.
std::u16string decimal_text(int64_t value);
std::u16string decimal_text(uint64_t value);
// "0x" followed by the value in upper-case hexadecimal digits without leading
// zeros: 4096 gives "0x1000", 0 gives "0x0".
std::u16string hex_text(uint64_t value);

// A plain ASCII string as UTF-16.
std::u16string ascii_to_utf16(std::string_view ascii);

}  // namespace idscout
