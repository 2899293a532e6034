#include <iostream>

#include "platform/command_line.h"
#include "scan/progress_line.h"
#include "scan/scan_program.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  idscout::scan::scan_streams streams{std::cout, std::cerr, idscout::scan::standard_error_is_terminal()};
  return idscout::scan::run_scan(idscout::command_line_arguments(argc, argv), streams);
}
