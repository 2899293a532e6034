/*
 * Hands the command line and a console sink to run_idscout, whose result becomes the exit code.
 */
#include "frontend/entry_point.h"
#include "platform/command_line.h"
#include "platform/mapped_memory.h"

int main(int argc, char** argv) {
  idscout::set_up_heap_for_one_run();
  idscout::Messager sink;
  return idscout::run_idscout(idscout::command_line_arguments(argc, argv), sink);
}
