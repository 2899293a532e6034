/*
 * Converts each argument from the console's character set to UTF-16, keeping the order; a zero or
 * negative argc gives an empty list.
 */
#include "platform/command_line.h"

#include "platform/text.h"

namespace idscout {

std::vector<std::u16string> command_line_arguments(int argc, char** argv) {
  std::vector<std::u16string> arguments;
  arguments.reserve(static_cast<size_t>(argc > 0 ? argc : 0));
  for (int i = 0; i < argc; ++i) arguments.push_back(charset_to_utf16(argv[i], console_charset()));
  return arguments;
}

}  // namespace idscout
