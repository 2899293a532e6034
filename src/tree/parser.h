#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/failure.h"
#include "tree/tree.h"
#include "tree/value_classifier.h"

namespace idscout {

// The most elements (values, empty elements and lists, at any depth) one text
// may hold: texts the platform writes hold far fewer, and a tree this large
// takes a few hundred megabytes.
inline constexpr size_t kMaxBracketElements = size_t{1} << 23;

// What parsing one bracket text gave: its tree (owned by the caller), null
// when the text was refused, and the failures met on the way, in the order
// met: the unknown values (the first hundred), then the error that refused
// the text.
struct parsed_tree {
  std::unique_ptr<tree> root;
  failures met;
};

// Parses bracket text in one pass into a tree whose root is an nt_list without
// a value; the text ends at its length or at its first U+0000. The tree keeps
// `text` (moved in, or copied by the caller's argument) and its values are
// views into it. Every failure names the text as its last parameter ("Путь" =
// `text_name`). An unknown unquoted value is a failure (the first hundred of a
// text) and is kept as nt_unknown; any other format error, or more than
// `max_elements` elements, is a failure that leaves no tree. Only the first
// `built_levels` levels of nodes are built (the root's children are level 1):
// deeper elements are read, counted and judged just the same, and a list on
// the last built level is kept without its elements.
parsed_tree parse_bracket_text(std::u16string text, std::u16string_view text_name,
                               size_t max_elements = kMaxBracketElements, size_t built_levels = SIZE_MAX);

}  // namespace idscout
