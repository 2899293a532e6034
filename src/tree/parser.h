#pragma once

#include <memory>
#include <string_view>

#include "tree/tree.h"
#include "tree/value_classifier.h"

namespace idscout {

// Parses bracket text in one pass into a tree whose root is an nt_list without
// a value; the text ends at its length or at its first U+0000. `path` only
// labels the reports, made through active_registrator when it is non-null. An
// unknown unquoted value is reported and kept as nt_unknown; any other format
// error is reported and gives null. The caller owns the returned tree.
std::unique_ptr<tree> parse_bracket_text(std::u16string_view text, std::u16string_view path);

}  // namespace idscout
