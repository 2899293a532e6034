#pragma once

#include <string>
#include <string_view>

namespace idscout {

// The extension of a path: the last component's text from its last dot on, dot
// included; empty when the last component has no dot. The last component
// begins after the last slash or backslash; a drive colon does not end it.
std::u16string path_extension(std::u16string_view path);

// True when the path holds a character that cannot occur in a file name:
// a control character, '"', '<', '>' or '|'.
bool path_has_forbidden_characters(std::u16string_view path);

// The process's current directory, a full path; empty when it cannot be had.
std::u16string current_directory();

// Expands a relative path against the current directory; an absolute path is
// returned as it is.
std::u16string expand_path(std::u16string_view path);

// True when something exists at the path.
bool file_exists(std::u16string_view path);

}  // namespace idscout
