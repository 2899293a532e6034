#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace idscout {

// File names as the system stores them. A POSIX name is bytes, mostly UTF-8
// but not always (names copied from old shares and archives hold CP1251 or
// KOI8-R bytes); inside the program it is UTF-16 in which each byte that is
// not part of a well-formed UTF-8 sequence stands as the lone surrogate
// U+DC00 + byte (U+DC80..U+DCFF), so that any name is opened by exactly its
// bytes and two different names never become one text. A Windows name is
// UTF-16 already.

// The text of a name's bytes: well-formed UTF-8 decoded (shortest forms, no
// surrogates, nothing above U+10FFFF), every other byte as U+DC00 + byte.
// Pure; the same on every system.
std::u16string native_name_to_utf16(std::string_view bytes);

// The bytes of a name's text, the inverse of native_name_to_utf16 for every
// text it gives: U+DC80..U+DCFF become their byte, a surrogate pair and any
// other character its UTF-8, and a lone surrogate of another value (which no
// name's bytes give) U+FFFD's UTF-8. Pure; the same on every system.
std::string utf16_to_native_name(std::u16string_view text);

// The system's path for the text of a path: on POSIX systems the bytes of
// utf16_to_native_name, on Windows the UTF-16 as it is.
std::filesystem::path native_path(std::u16string_view text);

// The text of a system's path, the inverse of native_path.
std::u16string native_path_text(const std::filesystem::path& path);

}  // namespace idscout
