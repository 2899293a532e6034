#pragma once

#include <string>
#include <string_view>

namespace idscout {

// The long form of a Windows path, which the system opens whatever its length:
// "\\?\C:\..." for a drive path, "\\?\UNC\server\share\..." for a network one,
// made from the full path as the system would make it: a relative path is taken
// against `current_directory` (itself a full path), slashes become backslashes,
// runs of them one, "." and ".." are resolved (never above the root), and a name
// loses a trailing dot, the last name all trailing dots and blanks. A path
// already in a device form ("\\?\", "\\.\", "\??\"), a device name (CON, NUL,
// COM1, ... with or without an extension), a path on another drive relative to
// that drive's own current directory, and one that cannot be made full are
// returned as they are, for the system to take its usual way. Pure text work.
std::u16string long_path(std::u16string_view path, std::u16string_view current_directory);

}  // namespace idscout
