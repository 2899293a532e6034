#include <iostream>

#include "platform/command_line.h"
#include "platform/descriptor_output.h"
#include "scan/progress_line.h"
#include "scan/scan_program.h"

int main(int argc, char** argv) {
  idscout::guard_standard_descriptors();
  std::ios::sync_with_stdio(false);
  idscout::descriptor_output standard_output(1);
  std::ostream out(&standard_output);
  idscout::scan::scan_streams streams{out, std::cerr, idscout::scan::standard_error_is_terminal(),
                                      idscout::scan::standard_streams_share_terminal()};
  return idscout::scan::run_scan(idscout::command_line_arguments(argc, argv), streams);
}
