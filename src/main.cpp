#include <iostream>

#include "frontend/entry_point.h"
#include "platform/command_line.h"
#include "platform/descriptor_output.h"
#include "platform/mapped_memory.h"

int main(int argc, char** argv) {
  idscout::guard_standard_descriptors();
  idscout::set_up_heap_for_one_run();
  idscout::descriptor_output standard_output(1);
  std::ostream out(&standard_output);
  idscout::Messager sink(out);
  return idscout::run_idscout(idscout::command_line_arguments(argc, argv), sink, std::cerr);
}
