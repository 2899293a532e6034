/*
 * Copies each wide argument unit by unit, as wchar_t is already UTF-16 here; a zero or negative
 * argc gives an empty list.
 */
#include "platform/command_line.h"

namespace idscout {

std::vector<std::u16string> command_line_arguments(int argc, wchar_t** argv) {
  std::vector<std::u16string> arguments;
  arguments.reserve(static_cast<size_t>(argc > 0 ? argc : 0));
  for (int i = 0; i < argc; ++i) {
    std::wstring_view argument(argv[i]);
    arguments.emplace_back(argument.begin(), argument.end());
  }
  return arguments;
}

}  // namespace idscout
