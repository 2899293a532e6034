#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dump/folder_reader.h"
#include "dump/token_reader.h"
#include "dump/token_tree.h"
#include "platform/stream.h"

namespace idscout {

// A table of a dump's DataBase item: its field names in description order and
// its rows, each a list of fields (1, value) or (0).
struct dump_table {
  std::vector<std::u16string> fields;
  std::vector<bool> string_fields;  // of type S, whose empty value is written as the integer 0
  std::vector<token_node> rows;
};

// What an infobase dump holds besides its Config folder, as far as an
// inventory of the base reads it: the records of the folders ConfigSave,
// ConfigCAS and Params, the rows of the Users item and of the DataBase tables
// asked for. Absent parts stay empty (a table not found: no entry).
struct dump_contents {
  std::vector<folder_record> config_save;
  std::vector<folder_record> config_cas;
  std::vector<folder_record> params;
  std::optional<std::vector<token_node>> users;  // the Users item's rows, when it was met
  std::vector<std::pair<std::u16string, dump_table>> tables;
};

// Reads a dump's token stream (after its header) once, forward, for the
// contents above, with the checks and limits of token_reader; the DataBase
// tables named in `tables` (ignoring case) are kept, and reading stops once
// the last of them has been passed. The folders' records are read by
// folder_reader, held to the rules of the Config folder's. Keeps at most
// kMaxKept bytes in all. Raises a dump_defect on a defect and `fault` when the
// file cannot be read.
dump_contents read_dump_contents(stream& file, const std::vector<std::u16string>& tables);
// The same, read on from where `tokens` stands (inside a top-level item, or
// between them), as after a walk over the Config folder.
dump_contents read_dump_contents(token_reader& tokens, const std::vector<std::u16string>& tables);

// The most bytes of records and rows kept.
inline constexpr size_t kMaxKept = size_t{256} << 20;

}  // namespace idscout
