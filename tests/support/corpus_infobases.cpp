/*
 * Loads the corpus databases into a test server and compares the records reported for them with
 * the corpus manifests. load_corpus_databases returns addresses and file names in step, and
 * corpus_answer_differences matches records to those files by position, so the records must come
 * in the order of the addresses. A separate pair of functions restores one real infobase from a
 * dump and checks its record against fixed values. Both checks return readable lines, and an empty
 * list means that everything matched.
 */
#include "support/corpus_infobases.h"

#include <iterator>
#include <map>

#include "support/corpus_manifest.h"
#include "support/tool_runner.h"

namespace idscout::testing {

namespace {

// A value of a record as a manifest's cell: "" for null, a text as it is,
// anything else as JSON.
std::string cell_of(const nlohmann::json& value) {
  if (value.is_null()) return {};
  // A text is taken without dump, which would put quotes around it. Other values become their JSON
  // form, such as 0 or true.
  return value.is_string() ? value.get<std::string>() : value.dump();
}

// One line of a difference.
std::string difference(const std::string& where, const std::string& found, const std::string& expected) {
  return where + ": found " + found + ", expected " + expected;
}

}  // namespace

loaded_corpus load_corpus_databases(const test_server& server, const std::string& prefix) {
  loaded_corpus loaded;
  for (const std::vector<std::string>& row : manifest_rows("scan.tsv")) {
    // Eight cells are required because corpus_answer_differences reads cells 2 to 7 of the same
    // rows.
    if (row.size() < 8 || row[1] != "database") continue;
    // The name is cut at its first dot, so a.b.c gives the prefix followed by a. Files that are
    // alike up to that dot would share a database name.
    const std::string database = prefix + row[0].substr(0, row[0].find('.'));
    write_infobase(server, database, file_database_infobase(corpus_dir() / "files" / row[0]));
    loaded.addresses.push_back(server.address(database));
    loaded.files.push_back(row[0]);
  }
  return loaded;
}

std::vector<std::string> corpus_answer_differences(const loaded_corpus& loaded,
                                                   const std::vector<nlohmann::json>& records) {
  // scan.tsv's columns from the third on, as the record names them.
  static const char* const kColumns[] = {"status", "name", "synonym", "version", "vendor", "compatibility_mode"};
  // inbase.tsv's cells, as in_base_cells names them.
  static const char* const kInBase[] = {"main_configuration", "extensions", "platform_required", "users",
                                        "locale",             "infobase_id", "saved"};
  // With a different count the positions no longer tell which record belongs to which file, so
  // only the count is reported.
  if (records.size() != loaded.files.size()) {
    return {difference("records", std::to_string(records.size()), std::to_string(loaded.files.size()))};
  }
  std::map<std::string, std::vector<std::string>> configurations;
  for (std::vector<std::string>& row : manifest_rows("scan.tsv")) configurations[row[0]] = std::move(row);
  std::map<std::string, std::map<std::string, std::string>> in_base;
  for (in_base_row& row : load_in_base()) in_base[row.file] = std::move(row.values);
  std::vector<std::string> differences;
  size_t inventoried = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    const std::string& file = loaded.files[i];
    const std::vector<std::string>& expected = configurations.at(file);
    for (size_t c = 0; c < std::size(kColumns); ++c) {
      // Each of these keys must be present, since the const operator[] of nlohmann::json requires
      // an existing key. A null value compares as an empty cell.
      const std::string found = cell_of(records[i][kColumns[c]]);
      if (found != expected[c + 2]) differences.push_back(difference(file + ": " + kColumns[c], found, expected[c + 2]));
    }
    // What the base holds besides its configuration, as the file gives it.
    const auto row = in_base.find(file);
    // Files without a row in inbase.tsv are compared by the columns of scan.tsv alone.
    if (row == in_base.end()) continue;
    ++inventoried;
    std::map<std::string, std::string> found = in_base_cells(records[i]);
    std::map<std::string, std::string> wanted = row->second;
    // The manifest holds a count where the comparison needs yes or no: 0 becomes no, 3 becomes
    // yes.
    wanted["saved"] = wanted.at("saved_records") == "0" ? "no" : "yes";
    for (const char* key : kInBase) {
      // A key lacking in the found cells reads as an empty text, while one lacking in the manifest
      // row makes at() throw.
      if (found[key] != wanted.at(key)) differences.push_back(difference(file + ": " + key, found[key], wanted.at(key)));
    }
  }
  // Without this, a run in which no file had a row in inbase.tsv would pass with those cells
  // unchecked. An empty corpus yields this difference too.
  if (inventoried == 0) differences.push_back(difference("inventoried", "0", "the files of inbase.tsv"));
  return differences;
}

void restore_corpus_real_infobase(const test_server& server, const std::string& name) {
  restore_real_infobase(server, name, corpus_dir() / "server" / "infobase-8.5.1.sql");
}

std::vector<std::string> real_infobase_differences(const nlohmann::json& record) {
  // Values as the record gives them; null for none.
  static const std::pair<const char*, nlohmann::json> kValues[] = {
      {"kind", "server_infobase"},
      {"status", "identified"},
      {"name", "Конфигурация"},
      {"synonym", "Конфигурация"},
      {"compatibility_mode", "8.5.1"},
      {"reports", nlohmann::json::array()},
      {"main_configuration", nullptr},
      {"extensions", nlohmann::json::array()},
      {"platform_required", "8.3.13"},
      {"users", 0},
      {"locale", "en_US"},
      {"infobase_id", "864d85db-17e6-4c5b-bb75-7eb06065c83c"},
  };
  // Texts that are empty: null or "".
  static const char* const kEmpty[] = {"version", "vendor"};
  std::vector<std::string> differences;
  for (const auto& [key, expected] : kValues) {
    // A missing key counts as null, so main_configuration may be null or absent. Values are
    // compared as JSON, so users must be the number 0 and not a text.
    const nlohmann::json found = record.contains(key) ? record[key] : nlohmann::json();
    if (found != expected) differences.push_back(difference(key, found.dump(), expected.dump()));
  }
  for (const char* key : kEmpty) {
    const nlohmann::json found = record.contains(key) ? record[key] : nlohmann::json();
    if (!found.is_null() && found != "") differences.push_back(difference(key, found.dump(), "an empty text"));
  }
  return differences;
}

}  // namespace idscout::testing
