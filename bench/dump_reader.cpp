// The identification of an infobase dump as the tool will make it, a program
// of its own until the tool takes dumps: the Config folder's "version",
// "root" and the main metadata record, each inflated and parsed, the identity
// read from the metadata tree. The dump benchmark runs it beside the floor.
// Prints "synonym (version)" on one line, then
//   bytes_read=N passes=N answer=GUID
// and exits with 1 after printing the reports when the configuration is not found.
//
//   dump_reader FILE.dt
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "container/zip.h"
#include "dump/config_folder.h"
#include "frontend/configuration_identity.h"
#include "frontend/tree_positions.h"
#include "messages/messager.h"
#include "platform/mapped_memory.h"
#include "platform/stream.h"
#include "platform/text.h"
#include "tree/file_tree.h"
#include "tree/parser.h"

namespace {

// The tree of a record found, or null.
std::unique_ptr<idscout::tree> record_tree(const idscout::record_lookup& found) {
  if (found.status != idscout::record_status::found) return nullptr;
  std::vector<uint8_t> content;
  idscout::inflate_raw(found.record->data, content);
  std::optional<std::u16string> text = idscout::decode_marked_text(content);
  content = {};
  return text ? idscout::parse_bracket_text(std::move(*text), found.record->head.name) : nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: dump_reader FILE.dt\n";
    return 2;
  }
  idscout::set_up_heap_for_one_run();
  idscout::Messager sink(std::cout, "UTF-8");
  idscout::active_registrator = &sink;
  const std::u16string path = idscout::utf8_to_utf16(argv[1]);
  idscout::file_stream file(path, idscout::file_mode::read_shared);
  idscout::config_folder folder(file, path, sink);
  if (!folder.open()) return 1;
  std::optional<int32_t> format = idscout::take_format_number(record_tree(folder.find(u"version")), sink);
  if (!format || *format < 100) return 1;
  std::optional<std::u16string> guid = idscout::take_metadata_name(record_tree(folder.find(u"root")), sink);
  if (!guid) return 1;
  const idscout::configuration_identity identity =
      idscout::print_configuration_identity(record_tree(folder.find(*guid)), sink);
  std::cout << "bytes_read=" << folder.bytes_read() << " passes=" << folder.passes()
            << " answer=" << idscout::utf16_to_utf8(*guid) << "\n";
  return identity.complete() && !sink.error_reported ? 0 : 1;
}
