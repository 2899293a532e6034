#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace idscout::testing {

// What one record of idscout-scan must say; texts in UTF-8, "" for an absent value.
struct expected_record {
  std::string path;
  std::string list_entry;
  std::string kind;
  std::string status;
  std::string layout;
  std::string page_size;
  std::string name;
  std::string synonym;
  std::string version;
  std::string vendor;
  std::string compatibility_mode;
  std::string reports;  // as idscout prints them, lines joined by line feeds, none at the end
  // What a base holds besides its configuration, as the last seven cells of
  // a TSV row joined by tabs: main configuration, extensions, purpose,
  // platform required, users, locale, infobase ID.
  std::string inventory = std::string(6, '\t');

  bool operator==(const expected_record&) const = default;
};

// Prints a record in test messages, its fields between bars.
void PrintTo(const expected_record& record, std::ostream* out);

// The line the text format gives for a record, without its line feed: its
// values made visible, its most serious report (the first Error, else the
// first Warning) shown or added at the end.
std::string expected_text_line(const expected_record& record);

// The record a JSON line of idscout-scan describes, its reports printed as
// idscout prints them; throws when the line is no such object.
expected_record record_of_json_line(const std::string& line);

// A generated tree for idscout-scan under `root` (created; the caller removes
// it): configuration files of the three layouts, databases of three format
// versions, a configuration extension, external data processors, a report and a dump, with Cyrillic, quoted, tab-holding and space-holding names and
// values; damaged files; a text file; on POSIX systems a named pipe and a link
// to a folder, which the walk must pass by. Beside the tree lie a list of bases
// (file entries, one to a missing folder, a server, a web address, a group and
// passwords).
class scan_tree {
 public:
  explicit scan_tree(const std::filesystem::path& root);

  // The arguments that name the tree and the list, in order.
  std::vector<std::string> paths() const;
  // What a run over paths() gives, in output order.
  const std::vector<expected_record>& expected() const { return expected_; }
  // Every regular file laid out, with its bytes.
  const std::vector<std::pair<std::filesystem::path, std::vector<uint8_t>>>& files() const { return files_; }

  const std::filesystem::path& tree() const { return tree_; }

 private:
  void write(const std::filesystem::path& path, std::vector<uint8_t> bytes);
  // Lays out the files of the tree.
  void write_tree_files();
  // Writes the list of bases beside the tree, under `root`.
  void write_base_list(const std::filesystem::path& root);
  // Sets what a run over the tree and the list gives.
  void expect_records(const std::filesystem::path& root);

  std::filesystem::path tree_;
  std::filesystem::path list_;
  std::vector<expected_record> expected_;
  std::vector<std::pair<std::filesystem::path, std::vector<uint8_t>>> files_;
};

}  // namespace idscout::testing
