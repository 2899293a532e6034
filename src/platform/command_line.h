#pragma once

#include <string>
#include <vector>

namespace idscout {

// The program's arguments as UTF-16 texts, the program's own name first.
// `argv` holds bytes (the POSIX entry, main), taken as the names of files are
// (native_name_to_utf16): UTF-8 where they are, every other byte kept, so
// that a path given is opened by exactly its bytes whatever the locale.
std::vector<std::u16string> command_line_arguments(int argc, char** argv);

// The same from the UTF-16 arguments of the Windows entry, wmain.
std::vector<std::u16string> command_line_arguments(int argc, wchar_t** argv);

}  // namespace idscout
