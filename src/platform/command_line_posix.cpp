#include "platform/command_line.h"

#include "platform/native_name.h"

namespace idscout {

std::vector<std::u16string> command_line_arguments(int argc, char** argv) {
  std::vector<std::u16string> arguments;
  arguments.reserve(static_cast<size_t>(argc > 0 ? argc : 0));
  for (int i = 0; i < argc; ++i) arguments.push_back(native_name_to_utf16(argv[i]));
  return arguments;
}

}  // namespace idscout
