#pragma once

#include <string>
#include <string_view>

namespace idscout {

// Text made safe to show on one line of a terminal or a log: every character
// that could break the line or steer a terminal is written as an escape, and
// a backslash as "\\", so that the escaped text is unambiguous.
//   line feed, tab, carriage return, escape   -> \n \t \r \e
//   other C0 controls, U+007F, C1 controls    -> \xNN
//   U+DC80..U+DCFF (a byte of a file name that is not UTF-8, see
//   platform/native_name.h)                   -> \xNN of that byte
//   other lone surrogates, the bidirectional
//   embeddings, overrides and isolates
//   (U+202A..U+202E, U+2066..U+2069) and the
//   line and paragraph separators             -> \uNNNN
// Everything else is kept as it is.
std::u16string visible_text(std::u16string_view text);

// True when visible_text would change nothing.
bool is_visible_text(std::u16string_view text);

}  // namespace idscout
