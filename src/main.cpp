#include "frontend/entry_point.h"
#include "platform/command_line.h"
#include "platform/mapped_memory.h"

int main(int argc, char** argv) {
  idscout::keep_freed_heap_memory();
  idscout::Messager sink;
  return idscout::run_idscout(idscout::command_line_arguments(argc, argv), sink);
}
