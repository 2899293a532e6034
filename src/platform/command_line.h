#pragma once

#include <string>
#include <vector>

namespace idscout {

// The program's arguments as UTF-16 texts, the program's own name first.
// `argv` holds bytes in the console's character set (the POSIX entry, main).
std::vector<std::u16string> command_line_arguments(int argc, char** argv);

// The same from the UTF-16 arguments of the Windows entry, wmain.
std::vector<std::u16string> command_line_arguments(int argc, wchar_t** argv);

}  // namespace idscout
