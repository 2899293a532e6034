#pragma once

#include <string_view>

#include "tree/node_types.h"

namespace idscout {

// The type of an unquoted value of bracket text: nt_empty for an empty text,
// otherwise the first of number, exponent number, GUID, "#base64:" data, link,
// plain base64 and "#data:" data whose pattern matches the whole text, or
// nt_unknown. A linear scan that gives exactly the patterns' answers.
tree_value_type classify_value(std::u16string_view text);

// The same answer computed by matching the seven regular expressions in their
// order (wide-character Perl syntax, whole-text match). It is the reference
// definition of the classification; the expressions are compiled on first use
// of either function that needs them (classify_value only for a non-ASCII
// character that might be a digit). Backtracking makes it slow on long
// numeric-looking texts.
tree_value_type classify_value_by_patterns(std::u16string_view text);

}  // namespace idscout
