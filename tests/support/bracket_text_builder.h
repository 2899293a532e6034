#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tree/tree.h"

namespace idscout::testing {

// How written bracket text is laid out: on one line, or broken after every
// opening brace and every comma.
enum class bracket_lines { one, broken };

// Writes the children of `root` as bracket text: lists in braces, strings in
// double quotes with every double quote doubled, other values as they stand,
// empty elements as nothing, elements separated by commas. With
// `bracket_lines::broken` a CR LF follows every opening brace and every comma,
// as the platform writes. Works without recursion, so any depth can be written.
std::u16string write_bracket_text(const tree& root, bracket_lines lines = bracket_lines::one);

// A metadata-like text of at least `min_size` UTF-16 code units in one braced
// list: nested lists (some 40 and more levels deep), GUIDs, numbers, quoted
// Cyrillic strings with doubled quotes, links and multi-line base64 blocks.
// The same seed gives the same text; every value in it is of a known type.
std::u16string generate_metadata_text(size_t min_size, uint32_t seed);

}  // namespace idscout::testing
