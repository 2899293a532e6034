#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <iostream>

#include "frontend/entry_point.h"
#include "platform/command_line.h"
#include "platform/descriptor_output.h"

int wmain(int argc, wchar_t** argv) {
  // Lines end with a bare line feed, byte for byte as on every other system.
  _setmode(_fileno(stdout), _O_BINARY);
  idscout::descriptor_output standard_output(_fileno(stdout));
  std::ostream out(&standard_output);
  idscout::Messager sink(out);
  return idscout::run_idscout(idscout::command_line_arguments(argc, argv), sink, std::cerr);
}
