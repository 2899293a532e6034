#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "messages/message_registrator.h"
#include "tree/tree.h"

namespace idscout::testing {

// Runs of the readers over arbitrary bytes, as the fuzz targets make them and
// as the regression tests replay what the fuzzers found. The readers give
// their failures back and the walks drop them (the dump walk reports them to
// the registrator it is given); whatever a reader raises beyond `fault`
// passes to the caller.

// A registrator that drops every message.
class discarding_registrator : public MessageRegistrator {
 public:
  void AddMessage(const std::u16string&, MessageKind, const ParameterLines*) override {}
  void ReportStatus(const std::u16string&) override {}
};

// A file of the system's fastest scratch folder (/dev/shm when there is one),
// named for this process with `extension`, rewritten by every `write` and
// removed with the object.
class scratch_file {
 public:
  explicit scratch_file(const std::string& extension);
  ~scratch_file();
  scratch_file(const scratch_file&) = delete;
  scratch_file& operator=(const scratch_file&) = delete;

  // Replaces the file's bytes with `bytes`; returns its path.
  const std::filesystem::path& write(std::span<const uint8_t> bytes) const;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The scratch file of a fuzz target's process, named with `extension` on the
// first call; it lives until the process ends.
const scratch_file& fuzz_scratch(const std::string& extension);

// The text the parser is given for fuzz bytes: a first byte of 0 takes the
// rest as UTF-16LE code units (an odd last byte dropped), so that any code
// unit, U+0000 and lone surrogates included, can appear; any other first byte
// takes the rest as UTF-8. No bytes give an empty text.
std::u16string fuzz_text(std::span<const uint8_t> bytes);
// The bytes whose fuzz_text is `text` read as UTF-8.
std::vector<uint8_t> fuzz_bytes_of_utf8(std::string_view text);

// Parses fuzz_text(bytes) and returns the tree (null after a report).
std::unique_ptr<tree> parse_fuzz_text(std::span<const uint8_t> bytes);

// True when every node's children, followed along the chain both ways, number
// its child_count, each names the node as its parent and child_at agrees with
// the chain. Walks without recursion.
bool tree_is_consistent(const tree& root);

// What a walk over a container or a database reached.
struct walk_summary {
  int64_t catalogs = 0;         // catalogs opened: roots, following parts, nested
  int64_t files = 0;            // files listed, or records read
  int64_t trees = 0;            // contents parsed into a tree
  int64_t faults = 0;           // content reads or inflations refused with `fault`
  int64_t largest_content = 0;  // bytes of the largest content loaded, blob read or inflated
  bool consistent = true;       // false when a listed file could not be found by its name
};

// Opens `bytes` as a container twice, with compressed contents and without,
// and walks each: every file is looked up by name, read, parsed as bracket
// text and, when it is a container, walked in turn (four levels deep at most),
// then unloaded; a part following the container is opened and walked too.
walk_summary walk_container(std::span<const uint8_t> bytes);

// Writes `bytes` to `file`, reads it as idscout-scan's inventory does (the
// tables besides CONFIG, their rows, blobs and the extensions' chains) and
// opens it as a database; when it has a table CONFIG, reads its first records
// field by field, their blobs (by the blob reference at each blob field's
// offset) and inflates each blob.
walk_summary walk_database(std::span<const uint8_t> bytes, const scratch_file& file);

// Opens `bytes` as an infobase dump, reporting to `registrator`, and looks up
// "version", "metadata", "root" and the record that root's text names in its
// Config folder (whose first walk reads every record of the folder), inflating
// and parsing each record found; then reads the rest of the dump as an
// inventory does (folders, Users, DataBase rows) and walks the token stream of
// every binary value of those rows. `files` counts the records and rows found,
// `trees` those parsed, `faults` the lookups failed and the contents refused.
walk_summary walk_dump(std::span<const uint8_t> bytes, MessageRegistrator& registrator);

// What the whole program made of an input.
struct identify_outcome {
  int exit_code = -1;
  std::string output;  // what the sink printed, in `charset`
};

// Writes `bytes` to `file` and runs the program's entry on its path, with a
// console sink printing in `charset` into memory.
identify_outcome identify_input(std::span<const uint8_t> bytes, const scratch_file& file,
                                const std::string& charset = "UTF-8");

// True when the run ended as the program promises for any file: exit code 0
// with something printed, or exit code 1 with an error or a warning printed.
bool is_clean_outcome(const identify_outcome& outcome);

}  // namespace idscout::testing
