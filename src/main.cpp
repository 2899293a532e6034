#include "frontend/entry_point.h"
#include "platform/command_line.h"

int main(int argc, char** argv) {
  idscout::Messager sink;
  return idscout::run_idscout(idscout::command_line_arguments(argc, argv), sink);
}
