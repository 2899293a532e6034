// The identification of an infobase dump exactly as idscout-scan makes it
// (identify_file, read-only), as a program of its own so that the bytes it
// reads can be counted: the dump benchmark runs it beside the floor. Prints
// "synonym (version)" on one line, then
//   bytes_read=N
// (bytes the process read, from /proc/self/io), and exits with 1 after printing the reports when the
// configuration is not found.
//
//   dump_reader [--no-inventory] FILE.dt
//
// --no-inventory reads the configuration alone, as idscout does, without what
// the base holds besides it.
#include <fstream>
#include <iostream>
#include <string>

#include "frontend/identification.h"
#include "messages/messager.h"
#include "platform/text.h"

namespace {

// The bytes this process has read so far.
unsigned long long bytes_read_so_far() {
  std::ifstream io("/proc/self/io");
  std::string key;
  unsigned long long value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const idscout::inventory_reading inventory = argc == 3 && std::string(argv[1]) == "--no-inventory"
                                                   ? idscout::inventory_reading::skipped
                                                   : idscout::inventory_reading::read;
  if (argc != (inventory == idscout::inventory_reading::read ? 2 : 3)) {
    std::cerr << "usage: dump_reader [--no-inventory] FILE.dt\n";
    return 2;
  }
  const char* path = argv[argc - 1];
  const unsigned long long before = bytes_read_so_far();
  const idscout::identification found =
      idscout::identify_file(idscout::utf8_to_utf16(path), idscout::input_kind::infobase_dump,
                             {idscout::open_mode::read_only, inventory});
  const unsigned long long read = bytes_read_so_far() - before;
  idscout::Messager sink(std::cout, "UTF-8");
  idscout::replay_reports(found.messages, sink);
  std::cout << "bytes_read=" << read << "\n";
  return found.identified() && !found.error_reported() ? 0 : 1;
}
